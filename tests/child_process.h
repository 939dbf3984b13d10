// A program started beside the test with its standard streams in the test's hands, for what must
// be seen while it runs: lines that come before its input ends, the port it listens on, what a
// signal makes of it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct Child {
    pid_t pid = -1;
    int in = -1;   // its standard input, when a pipe
    int out = -1;  // its standard output
    int err = -1;  // its standard error, when a pipe
};

struct ChildOptions {
    std::string stdinPath;        // standard input from this file; a pipe (Child::in) when empty
    bool errorsToPipe = false;    // standard error to a pipe (Child::err), or the test's own
    rlim_t addressSpace = 0;      // a limit on its address space, or none
};

// `program` started in `folder` with `args`.
inline Child StartChild(const char* program, const std::string& folder, const std::vector<std::string>& args,
                        const ChildOptions& options = {}) {
    int in[2], out[2], err[2] = {-1, -1};
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    if (options.errorsToPipe) {
        EXPECT_EQ(pipe(err), 0);
    }
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        if (options.stdinPath.empty()) dup2(in[0], STDIN_FILENO);
        else dup2(open(options.stdinPath.c_str(), O_RDONLY), STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        if (options.errorsToPipe) dup2(err[1], STDERR_FILENO);
        for (const int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            if (fd >= 0) close(fd);
        if (options.addressSpace != 0) {
            const rlimit limit{options.addressSpace, options.addressSpace};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (chdir(folder.c_str()) != 0) _exit(127);
        std::string name = program;
        name = name.substr(name.rfind('/') + 1);
        std::vector<char*> argv{name.data()};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (options.stdinPath.empty()) c.in = in[1];
    else close(in[1]);
    c.out = out[0];
    if (options.errorsToPipe) {
        close(err[1]);
        c.err = err[0];
    }
    return c;
}

// The next line, waiting up to 20 s for it; what came before the wait ended if none.
inline std::string ReadLine(int fd) {
    std::string line;
    char c;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 20'000) == 1 && read(fd, &c, 1) == 1) {
        line += c;
        if (c == '\n') break;
    }
    return line;
}

// Lines up to and including the first that starts with `last`; 500 at most.
inline std::string ReadUntil(int fd, const std::string& last) {
    std::string lines;
    int count = 0;
    for (std::string line = ReadLine(fd); !line.empty() && ++count <= 500; line = ReadLine(fd)) {
        lines += line;
        if (line.starts_with(last)) break;
    }
    return lines;
}

// The child's status once it has ended; if it has not within 20 s, it is killed, so that the
// failure shows rather than a hang.
inline int WaitOrKill(pid_t pid) {
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
        if (waited == 200) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return status;
}

// The test's ends of the child's streams closed.
inline void Finish(Child& c) {
    for (int* fd : {&c.in, &c.out, &c.err}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

}  // namespace testing_support
