#pragma once

#include <optional>
#include <string>
#include <vector>

// What the command line asks for: tiravel [--help] [--version] [--] [PICTURE].
struct CommandLine {
    enum class Action { Run, Help, Version, Misuse };
    Action action = Action::Run;
    std::optional<std::string> picture; // the path given, to open after start-up
    std::string misuse;                 // what is wrong, for Misuse
};

// The arguments after the program's name, as given.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

extern const char* const usageLine;
extern const char* const helpText;
