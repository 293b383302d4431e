#include "tests/support/CliRunner.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/Fixtures.h"

namespace brevinor::test {
namespace {
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

std::string ShellQuote(const std::string& text) {
    std::string q = "'";
    for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

CliRun RunCli(const std::vector<std::string>& args) {
    const std::string dir = MakeTempDir();
    std::string command = ShellQuote(BREVINOR_CLI_PATH);
    for (const auto& a : args) command += " " + ShellQuote(a);
    const std::string out = dir + "/out", err = dir + "/err";
    command += " >" + ShellQuote(out) + " 2>" + ShellQuote(err);
    const int raw = std::system(command.c_str());
    CliRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = Slurp(out);
    run.err = Slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    std::remove(dir.c_str());
    return run;
}

}  // namespace brevinor::test
