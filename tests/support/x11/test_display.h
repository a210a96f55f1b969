#pragma once

// A display for tests that need an X server: $DISPLAY, or an Xvfb of the
// test's own, which picks a free display number itself (-displayfd) and is
// stopped when the test ends. Name() is null where neither is to be had.
// Tests that move the server's pointer take an Xvfb of their own always
// (Private), so that a desktop's pointer is never theirs.

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace x11_test {

class TestDisplay {
public:
    static TestDisplay& Shared()
    {
        static TestDisplay display(false);
        return display;
    }
    static TestDisplay& Private()
    {
        static TestDisplay display(true);
        return display;
    }
    const char* Name() const { return m_name.empty() ? nullptr : m_name.c_str(); }

    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

private:
    explicit TestDisplay(bool own)
    {
        if (const char* display = std::getenv("DISPLAY"); !own && display && *display) {
            m_name = display;
            return;
        }
        // Xvfb writes the display number it took to the pipe once it listens.
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return;
        const std::string fd = std::to_string(pipeEnds[1]);
        std::vector<std::string> arguments { "Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset" };
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        const bool started = posix_spawnp(&m_server, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        std::string number;
        char c;
        while (started && read(pipeEnds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeEnds[0]);
        if (!started || number.empty()) {
            Stop();
            return;
        }
        m_name = ":" + number;
    }
    ~TestDisplay() { Stop(); }
    void Stop()
    {
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            waitpid(m_server, nullptr, 0);
            m_server = 0;
        }
    }

    std::string m_name;
    pid_t m_server = 0;
};

}
