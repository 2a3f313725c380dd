// AnsweringPrompter: scripted or default answers, a record of every prompt.
#include "platform/AnsweringPrompter.h"

#include <utility>

// Answers prompts from two first-in, first-out queues, one of button answers and one of file
// lists, and records each request before it is answered. One mutex guards both queues and the
// record, while the reporter is set at construction and called with no lock held. An answer must
// be queued before the prompt that is to use it.
AnsweringPrompter::AnsweringPrompter(Reporter reporter) : m_reporter(std::move(reporter)) {}

int AnsweringPrompter::nextButton(const PromptRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_asked.push_back(request);
    // Dialogs and message boxes share this queue. With only PromptYes (4) queued and PromptCancel
    // (2) as default, the first prompt returns 4 and the second 2.
    if (m_buttons.empty()) return request.defaultButton;
    const int button = m_buttons.front();
    m_buttons.pop_front();
    return button;
}

int AnsweringPrompter::RunDialog(const PromptRequest& request, const std::function<int()>&)
{
    const int answer = nextButton(request);
    // nextButton has released the mutex by now, so a reporter may call Asked() or Count(); under
    // the lock that would deadlock.
    if (m_reporter) m_reporter(request);
    return answer;
}

int AnsweringPrompter::AskButton(const PromptRequest& request)
{
    const int answer = nextButton(request);
    if (m_reporter) m_reporter(request);
    return answer;
}

QStringList AnsweringPrompter::AskFiles(const PromptRequest& request)
{
    QStringList files;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_asked.push_back(request);
        // With nothing queued the list stays empty, which callers read as cancelled.
        if (!m_files.empty()) {
            files = m_files.front();
            m_files.pop_front();
        }
    }
    if (m_reporter) m_reporter(request);
    return files;
}

void AnsweringPrompter::ScriptButton(int button)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_buttons.push_back(button);
}

void AnsweringPrompter::ScriptFiles(const QStringList& files)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files.push_back(files);
}

std::vector<PromptRequest> AnsweringPrompter::Asked() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_asked;
}

PromptRequest AnsweringPrompter::Last() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_asked.empty() ? PromptRequest() : m_asked.back();
}

size_t AnsweringPrompter::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_asked.size();
}

void AnsweringPrompter::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_asked.clear();
    m_buttons.clear();
    m_files.clear();
}
