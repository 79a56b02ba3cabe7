/*
 * Sorts the program's arguments into a single CommandLine, the first argument that settles the
 * outcome ending the scan, and holds the French usage and help texts; printing and exiting are
 * left to the caller.
 */
#include "window/command_line.h"

// Also the first line of helpText, written out separately: change both together.
const char* const usageLine = "Usage : tiravel [--help] [--version] [--] [IMAGE]";

const char* const helpText =
    "Usage : tiravel [--help] [--version] [--] [IMAGE]\n"
    "Mesure un angle sur une image : cliquez l'extrémité du premier côté, le sommet, puis\n"
    "l'extrémité du second côté. Sans IMAGE, la fenêtre s'ouvre sur du papier millimétré.\n"
    "\n"
    "  --help     affiche cette aide\n"
    "  --version  affiche la version\n"
    "  --         termine les options (pour une image dont le nom commence par « - »)\n";

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine command;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        // Only the first "--" is consumed: in "-- --" the second becomes the picture's path.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            // Later arguments go unchecked: "--help --foo" gives Help, "--foo --help" Misuse.
            return {CommandLine::Action::Help, std::nullopt, {}};
        } else if (!optionsEnded && argument == "--version") {
            return {CommandLine::Action::Version, std::nullopt, {}};
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            // A lone "-" does not come here, being one character long: it is taken as a path.
            return {CommandLine::Action::Misuse, std::nullopt,
                    "option inconnue « " + argument + " »"};
        } else if (command.picture) {
            return {CommandLine::Action::Misuse, std::nullopt, "une seule image à la fois"};
        } else {
            // Even an empty argument fills the optional, so another path after it is Misuse.
            command.picture = argument;
        }
    }
    return command;
}
