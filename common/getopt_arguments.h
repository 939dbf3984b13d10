// What getopt_long is handed so that a program reads its options as GNU tools read them.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// The program's own name in place of argv[0], so that getopt_long's messages name the program
// alone, however it was started; and short options led by '-', which hands each operand over in
// its place among the options (operands keep their order), or by '+' under POSIXLY_CORRECT,
// which stops at the first operand as that asks of GNU tools.
class GetoptArguments {
public:
    GetoptArguments(int argc, char** argv, std::string_view program, std::string_view shortOptions)
        : program_(program), args_(argv, argv + argc),
          shortOptions_(1, std::getenv("POSIXLY_CORRECT") != nullptr ? '+' : '-') {
        if (argc > 0) args_[0] = program_.data();
        shortOptions_ += shortOptions;
    }
    GetoptArguments(const GetoptArguments&) = delete;
    GetoptArguments& operator=(const GetoptArguments&) = delete;

    char** argv() noexcept { return args_.data(); }
    const char* shortOptions() const noexcept { return shortOptions_.c_str(); }

private:
    std::string program_;
    std::vector<char*> args_;
    std::string shortOptions_;
};

}  // namespace common
