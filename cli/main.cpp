// brevinor-cli: find deleted files on an NTFS volume or disk image and recover them.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "platform/CommandLine.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    brevinor::UseUtf8StandardStreams();
    // The arguments in UTF-8 (on Windows read as UTF-16 from the system).
    const std::vector<std::string> arguments = brevinor::CommandLineArguments(argc, argv);
    std::vector<const char*> utf8Argv;
    for (const std::string& argument : arguments) utf8Argv.push_back(argument.c_str());
    CLI::App app{"Brevinor: find deleted files on an NTFS volume or disk image and recover them"};
    app.require_subcommand(1);
    app.footer(
        "Exit status: 0 success; 1 an error (one line on stderr); 2 a usage error; 3 finished, but something is\n"
        "incomplete or was lost (a recovered file with missing byte ranges or in encrypted form, or MFT records\n"
        "that could not be read): the lines on stderr say what.");
    app.set_version_flag("--version", brevinor::cli::VersionText());
    int exitStatus = brevinor::cli::kExitOk;
    brevinor::cli::AddInfoCommand(app, exitStatus);
    brevinor::cli::AddScanCommand(app, exitStatus);
    brevinor::cli::AddRecoverCommand(app, exitStatus);
    brevinor::cli::AddPartitionsCommand(app, exitStatus);
    brevinor::cli::AddSnapshotsCommand(app, exitStatus);
    try {
        app.parse(static_cast<int>(utf8Argv.size()), utf8Argv.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return brevinor::cli::kExitUsage;
    }
    return exitStatus;
}
