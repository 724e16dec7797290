// trelvani-cli as users meet it: the real binary run through the system's
// command interpreter, real files, exit codes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace trelvani {

using testing::ReadFile;
using testing::TempFolder;
using testing::WaitUntil;
using testing::WriteFile;

// The exit status of a program from std::system's result, or -1 when it did
// not exit by itself (a signal ended it). One definition per platform.
int ExitStatus(int systemResult);

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_ / name; }

  std::string Write(const std::string& name, const std::string& bytes) const {
    WriteFile(Path(name), bytes);
    return Path(name);
  }

  CliRun Cli(const std::string& arguments) const {
    const std::string command = std::string(TRELVANI_CLI) + " " + arguments + " >" + Path("out") + " 2>" + Path("err");
    return CliRun{ExitStatus(std::system(command.c_str())), ReadFile(Path("out")), ReadFile(Path("err"))};
  }
  // Waits (bounded) until the stderr of a run still going says `text`.
  bool ErrSays(const std::string& text) const {
    return WaitUntil([&] { return ReadFile(Path("err")).find(text) != std::string::npos; });
  }

  TempFolder folder_{"trelvani-cli"};
};

}  // namespace trelvani
