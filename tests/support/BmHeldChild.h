// A child process that does some work, tells the test a line of text and then lives on until the test lets it end, as a killed process would end: without exit handlers.
#pragma once

#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace bm_test {

class HeldChild {
public:
    // Forks; the child runs `work` and sends its result to the parent, which waits for it.
    explicit HeldChild(const std::function<std::string()>& work)
    {
        int ready[2];
        int hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Its own copies of the parent's ends would keep the pipes from ever ending.
            ::close(ready[0]);
            ::close(hold[1]);
            std::string text;
            try {
                text = work();
            } catch (...) {
                ::_exit(1);  // an empty text tells the test
            }
            (void)::write(ready[1], text.data(), text.size());
            ::close(ready[1]);
            char c = 0;
            (void)::read(hold[0], &c, 1);
            ::_exit(0);  // as if killed: no destructor, no exit handler
        }
        ::close(ready[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(ready[0], buffer, sizeof buffer)) > 0) m_text.append(buffer, static_cast<size_t>(got));
        ::close(ready[0]);
    }
    HeldChild(const HeldChild&) = delete;
    HeldChild& operator=(const HeldChild&) = delete;
    ~HeldChild() { End(); }

    // What the child's work gave.
    const std::string& Text() const { return m_text; }
    // Lets the child end and waits until it has.
    void End()
    {
        if (m_hold >= 0) ::close(m_hold);
        m_hold = -1;
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_hold = -1;
    std::string m_text;
};

}  // namespace bm_test
