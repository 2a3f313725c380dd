// AnsweringPrompter: answers every prompt without showing it and records what was asked.
#pragma once

#include "platform/Prompter.h"

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

// Used by batch runs (where no window may wait for a person) and by tests. Each prompt is
// answered with the next scripted answer, else with the request's default button (file
// dialogs: cancelled). A batch gives a reporter that writes each prompt as a log line.
class AnsweringPrompter : public Prompter {
public:
    using Reporter = std::function<void(const PromptRequest&)>;

    AnsweringPrompter() = default;
    explicit AnsweringPrompter(Reporter reporter);

    int RunDialog(const PromptRequest& request, const std::function<int()>& show) override;
    int AskButton(const PromptRequest& request) override;
    QStringList AskFiles(const PromptRequest& request) override;

    // Answers for the next prompts, in order.
    void ScriptButton(int button);
    void ScriptFiles(const QStringList& files);

    std::vector<PromptRequest> Asked() const;
    // The last request; a default request when nothing was asked.
    PromptRequest Last() const;
    size_t Count() const;
    void Clear();

private:
    int nextButton(const PromptRequest& request);

    mutable std::mutex m_mutex;
    Reporter m_reporter;
    std::deque<int> m_buttons;
    std::deque<QStringList> m_files;
    std::vector<PromptRequest> m_asked;
};
