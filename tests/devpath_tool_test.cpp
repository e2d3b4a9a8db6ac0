// SPDX-License-Identifier: MIT
// The devpath tool, run as a program: commands, batch mode, errors and exit codes,
// text at the UTF-8 edge, load option files, and the shared node cases in one batch
// per command.
#include "devpath/path.h"
#include "tests/node_case_runner.h"
#include "tests/test_support.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string TempPath(const std::string& Name) {
  static int Counter = 0;
  return testing::TempDir() + "devpath_tool_" + std::to_string(getpid()) + "_" +
         std::to_string(++Counter) + "_" + Name;
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary) << Bytes;
}
std::string ReadFile(const std::string& Path) {
  std::ifstream File(Path, std::ios::binary);
  std::stringstream Text;
  Text << File.rdbuf();
  return Text.str();
}
std::string Bytes(const std::vector<UINT8>& Data) {
  return std::string(Data.begin(), Data.end());
}

std::string Quote(const std::string& Arg) {
  std::string Out = "'";
  for (char C : Arg)
    Out += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Out + "'";
}

struct ToolRun {
  int Exit;
  // Standard output, with each failed item's empty line replaced by "error: " and the
  // reason its error gave on standard error.
  std::vector<std::string> Lines;
  std::string Error;               // standard error
  std::vector<std::string> Output; // standard output as it stands
};

// Puts each "devpath: [line N: ]error: reason" of standard error in place of the empty
// line its item left on standard output (line 1 for a command-line item).
void PlaceErrors(ToolRun* Run) {
  std::istringstream Errors(Run->Error);
  for (std::string Line; std::getline(Errors, Line);) {
    if (Line.rfind("devpath: ", 0) != 0) continue;
    size_t At = 9, Number = 1;
    if (Line.compare(At, 5, "line ") == 0) {
      const size_t Colon = Line.find(": ", At);
      Number = std::stoul(Line.substr(At + 5, Colon - At - 5));
      At = Colon + 2;
    }
    if (Line.compare(At, 7, "error: ") != 0) continue;
    if (Number > Run->Lines.size() || !Run->Lines[Number - 1].empty()) {
      ADD_FAILURE() << "no empty output line " << Number << " for " << Line;
      continue;
    }
    Run->Lines[Number - 1] = Line.substr(At);
  }
}

// Runs the tool with Args and, when given, Input on standard input.
ToolRun RunTool(const std::vector<std::string>& Args, const std::string* Input = nullptr) {
  const std::string In = TempPath("in"), Out = TempPath("out"), Err = TempPath("err");
  WriteFile(In, Input != nullptr ? *Input : "");
  std::string Command = Quote(DEVPATH_TOOL);
  for (const std::string& Arg : Args)
    Command += " " + Quote(Arg);
  Command += " <" + Quote(In) + " >" + Quote(Out) + " 2>" + Quote(Err);
  const int Status = std::system(Command.c_str());
  ToolRun Run{WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, {}, ReadFile(Err), {}};
  std::istringstream Lines(ReadFile(Out));
  for (std::string Line; std::getline(Lines, Line);)
    Run.Output.push_back(Line);
  Run.Lines = Run.Output;
  PlaceErrors(&Run);
  std::remove(In.c_str());
  std::remove(Out.c_str());
  std::remove(Err.c_str());
  return Run;
}
ToolRun RunBatch(const std::vector<std::string>& Args, const std::vector<std::string>& Items) {
  std::string Input;
  for (const std::string& Item : Items)
    Input += Item + "\n";
  return RunTool(Args, &Input);
}

bool IsError(const std::string& Line) {
  return Line.rfind("error: ", 0) == 0;
}

std::string NoBlanks(const char* Hex) {
  std::string Out;
  for (const char* C = Hex; *C != 0; ++C)
    if (*C != ' ') Out += *C;
  return Out;
}

const std::string End = "7FFF0400";

// A file path node holding Name.
std::string FilePathNode(const std::u16string& Name) {
  const UINT16 Length = static_cast<UINT16>(4 + 2 * (Name.size() + 1));
  std::string Hex = "0404" + HexText(&Length, 2);
  for (char16_t C : Name)
    Hex += HexText(&C, 2);
  return Hex + "0000";
}

// ---- commands, batch mode, errors and exit codes ----

TEST(DevpathTool, NodeCommands) {
  ToolRun Parsed = RunTool({"parse-node", "HardwarePath(0x20,0102)"});
  EXPECT_EQ(Parsed.Exit, 0);
  EXPECT_EQ(Parsed.Lines, std::vector<std::string>{"012006000102"});

  ToolRun Printed = RunTool({"print-node", "01010600021f"}); // either case
  EXPECT_EQ(Printed.Exit, 0);
  EXPECT_EQ(Printed.Lines, std::vector<std::string>{"Pci(0x1F,0x2)"});

  // The parameter text is passed as it stands, up to the final parenthesis: its data
  // "01)02" counts two bytes, left zero as it is not all hexadecimal.
  EXPECT_EQ(RunTool({"parse-node", "Msg(0x7E,01)02)"}).Lines,
            std::vector<std::string>{"037E06000000"});
}

TEST(DevpathTool, BatchModeKeepsOrderAndReportsEachBadItem) {
  ToolRun Run = RunBatch({"parse-node"}, {
                                             "Msg(0x7E,0102)",
                                             "Nope(1)",         // unknown keyword
                                             "Pci(0x1F,0x2",    // no final parenthesis
                                             "Pci",             // no parentheses
                                             "PciRoot (0x0)",   // the keyword is a whole word
                                             "Dns()",           // the parser returns null
                                             "Pci(0x1F,0x2)\r", // a carriage return is dropped
                                             "",
                                         });
  EXPECT_EQ(Run.Exit, 1);
  ASSERT_EQ(Run.Lines.size(), 8u);
  EXPECT_EQ(Run.Lines[0], "037E06000102");
  for (int I : {1, 2, 3, 4, 5, 7})
    EXPECT_TRUE(IsError(Run.Lines[I])) << Run.Lines[I];
  EXPECT_EQ(Run.Lines[1], "error: unknown keyword \"Nope\"");
  EXPECT_EQ(Run.Lines[6], "01010600021F");

  ToolRun Print = RunBatch({"print-node"}, {
                                               "01010600021F",
                                               "0101060002",   // length mismatch
                                               "01010600021G", // not hexadecimal
                                               "01010600021",  // odd digit count
                                               "010103",       // shorter than a header
                                               "7FFF0400",     // no row for the kind
                                               "7F010400",
                                           });
  EXPECT_EQ(Print.Exit, 1);
  ASSERT_EQ(Print.Lines.size(), 7u);
  EXPECT_EQ(Print.Lines[0], "Pci(0x1F,0x2)");
  for (int I = 1; I <= 5; ++I)
    EXPECT_TRUE(IsError(Print.Lines[I])) << Print.Lines[I];
  EXPECT_EQ(Print.Lines[1], "error: node length field is 6 but 5 bytes were given");
  EXPECT_EQ(Print.Lines[6], ",");

  ToolRun Good = RunBatch({"print-node"}, {"01010600021F", "7F010400"});
  EXPECT_EQ(Good.Exit, 0);
  EXPECT_EQ(Good.Lines.size(), 2u);
}

// A bad item leaves an empty line on standard output; its error goes to standard error
// with its line of input, and for a text the text with a caret under the fault.
TEST(DevpathTool, ErrorsGoToStandardErrorWithTheirLineAndACaret) {
  ToolRun Batch = RunBatch({"parse"}, {"Pci(0x0,0x0)", "Pci(0x1F,0x2)/Nope(1)", "/Pci(1F,2)",
                                       "caf\xC3\xA9/\xFF", "\tPci(0x1"});
  EXPECT_EQ(Batch.Exit, 1);
  EXPECT_EQ(Batch.Output,
            (std::vector<std::string>{"010106000000" + End, "", "010106000201" + End, "", ""}));
  EXPECT_EQ(
      Batch.Error,
      "devpath: line 2: error: unknown keyword \"Nope(1)\" at character 14\n"
      "  Pci(0x1F,0x2)/Nope(1)\n"
      "                ^\n"
      "devpath: line 3: warning: character 5: Pci: \"1F\" is not a number with 0x; read as 0x1\n"
      "devpath: line 4: error: malformed UTF-8 at character 5\n"
      "  caf\xC3\xA9/?\n"
      "       ^\n"
      "devpath: line 5: error: unbalanced parentheses \"\\x09Pci(0x1\" at character 0\n"
      "  ?Pci(0x1\n"
      "  ^\n");
  // A command-line item has no line number; a strict refusal points at its parameter.
  ToolRun Strict = RunTool({"parse-node", "--strict", "Pci(0x1,1F)"});
  EXPECT_EQ(Strict.Exit, 1);
  EXPECT_EQ(Strict.Output, std::vector<std::string>{""});
  EXPECT_EQ(Strict.Error, "devpath: error: Pci: \"1F\" is not a number with 0x; read as 0x1 at "
                          "character 8\n  Pci(0x1,1F)\n          ^\n");
  // Bytes are no text: their errors have no caret.
  ToolRun Bytes = RunBatch({"print-node"}, {"01010600021F", "0101060002"});
  EXPECT_EQ(Bytes.Output, (std::vector<std::string>{"Pci(0x1F,0x2)", ""}));
  EXPECT_EQ(Bytes.Error, "devpath: line 2: error: node length field is 6 but 5 bytes were given\n");
}

// Hexadecimal with spaces between bytes, a binary file or standard input (--file), and
// one item over many lines (--hex-file), as xxd -p prints it.
TEST(DevpathTool, HexadecimalInputForms) {
  const std::string Pci = "Pci(0x1F,0x2)";
  EXPECT_EQ(RunTool({"print", "01 01\t06 00 02 1f  7F FF 04 00 "}).Lines,
            std::vector<std::string>{Pci});
  EXPECT_EQ(RunTool({"print-node", " 01 01 06 00 02 1F"}).Lines, std::vector<std::string>{Pci});
  EXPECT_EQ(RunTool({"print", "0 1010600021F7FFF0400"}).Lines,
            std::vector<std::string>{"error: white space inside a byte at character 1"});

  const std::string Binary = Bytes(HexBytes("01010600021F7FFF0400"));
  EXPECT_EQ(RunTool({"print", "--file", "-"}, &Binary).Lines, std::vector<std::string>{Pci});
  const std::string Node = Binary.substr(0, 6);
  EXPECT_EQ(RunTool({"print-node", "--file", "-"}, &Node).Lines, std::vector<std::string>{Pci});

  // A path longer than a line of xxd -p: 30 bytes a line.
  const std::string Long = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/"
                           "HD(1,GPT,0E6E2E9C-7D4A-4A5D-9A1B-3C2D1E0F4A5B,0x800,0x100000)";
  ToolRun Parsed = RunTool({"parse", Long});
  ASSERT_EQ(Parsed.Lines.size(), 1u);
  std::string Lines;
  for (size_t At = 0; At < Parsed.Lines[0].size(); At += 60)
    Lines += Parsed.Lines[0].substr(At, 60) + "\n";
  ASSERT_GT(Parsed.Lines[0].size(), 120u);
  EXPECT_EQ(RunTool({"print", "--hex-file", "-"}, &Lines).Lines, std::vector<std::string>{Long});
  const std::string File = TempPath("path.hex");
  WriteFile(File, Lines + "\r\n  \n");
  EXPECT_EQ(RunTool({"print", "--hex-file", File}).Lines, std::vector<std::string>{Long});
  const std::string NodeLines = "0101\n0600\n021f\n";
  EXPECT_EQ(RunTool({"print-node", "--hex-file", "-"}, &NodeLines).Lines,
            std::vector<std::string>{Pci});
  const std::string Split = "010\n10600021F7FFF0400\n";
  ToolRun Bad = RunTool({"print", "--hex-file", "-"}, &Split);
  EXPECT_EQ(Bad.Exit, 1);
  EXPECT_EQ(Bad.Lines, std::vector<std::string>{"error: white space inside a byte at character 3"});
  EXPECT_EQ(RunTool({"print", "--hex-file", File, "--file", File}).Exit, 2);
  EXPECT_EQ(RunTool({"print", "--hex-file", File, "7FFF0400"}).Exit, 2);
  std::remove(File.c_str());
}

// The end-of-path node has no text of its own either way, as in the C interface; the
// end-of-instance node is "," both ways.
TEST(DevpathTool, EndNodeAloneHasNoTextEitherWay) {
  ToolRun Parsed = RunBatch({"parse-node"}, {"Path(0x7F,0xFF)", "Path(0x7F,0x01)", ","});
  EXPECT_EQ(Parsed.Lines, (std::vector<std::string>{
                              "error: an end-of-path node alone has no text: \"Path(0x7F,0xFF)\"",
                              "7F010400", "7F010400"}));
  ToolRun Printed = RunBatch({"print-node"}, {"7FFF0400", "7F010400"});
  EXPECT_EQ(Printed.Lines,
            (std::vector<std::string>{"error: no printer for node type 0x7F subtype 0xFF", ","}));
}

TEST(DevpathTool, UsageErrorsExitTwo) {
  const std::vector<std::vector<std::string>> Usages = {
      {},
      {"frobnicate"},
      {"parse-node", "Pci(0,0)", "Pci(1,1)"},
      {"parse-node", "--display-only", "Pci(0,0)"},
      {"print-node", "--bogus", "01010600021F"},
      {"print", "--file"},
      {"print", "--file", "x", "7FFF0400"},
      {"load-option", "--display-only", "x"},
      {"boot-entries", "x"},
      {"boot-entries", "--dir"},
      {"boot-entries", "--efivarfs"},
      {"boot-entries", "--json=yes"},
      {"boot-entries", "--short", "--json"},
      {"boot-entries", "--strict"},
      {"boot-entries", "remove", "0000", "--short"},
      {"make-load-option", "--description=x", "--optional-data-hex=00", "--optional-data-file=-",
       "Pci(0x0,0x0)"},
      {"print", "--bogus=1", "7FFF0400"},
  };
  for (const auto& Args : Usages) {
    ToolRun Run = RunTool(Args);
    EXPECT_EQ(Run.Exit, 2) << (Args.empty() ? "(no arguments)" : Args[0]);
    EXPECT_TRUE(Run.Lines.empty());
    // One line of the problem, then the way to the help; not the whole help.
    const size_t Newline = Run.Error.find('\n');
    ASSERT_NE(Newline, std::string::npos);
    EXPECT_EQ(Run.Error.rfind("devpath: ", 0), 0u) << Run.Error;
    EXPECT_EQ(Run.Error.substr(Newline + 1), "try 'devpath --help'\n");
  }
  ToolRun Help = RunTool({"--help"});
  EXPECT_EQ(Help.Exit, 0);
  std::string All;
  for (const std::string& Line : Help.Lines)
    All += Line + "\n";
  for (const char* Command : {"parse-node",
                              "print-node",
                              "parse",
                              "print",
                              "load-option",
                              "boot-entries",
                              "make-load-option",
                              "--display-only",
                              "--shortcuts",
                              "--file",
                              "--efivarfs",
                              "--dir",
                              "--json",
                              "--description",
                              "--attributes",
                              "--optional-data-text",
                              "--optional-data-hex",
                              "--strict",
                              "--version",
                              "boot-entries add",
                              "boot-entries remove",
                              "boot-entries set",
                              "boot-entries order",
                              "boot-entries next",
                              "boot-entries timeout",
                              "--dry-run",
                              "--driver",
                              "--sysprep",
                              "--label",
                              "--disk",
                              "--part",
                              "--loader",
                              "--sector-size",
                              "--inactive",
                              "--active",
                              "--number",
                              "--last",
                              "--clear",
                              "--no-order",
                              "--short",
                              "--optional-data-file",
                              "boot-entries order HHHH,HHHH,... | --clear",
                              "--option=value"})
    EXPECT_NE(All.find(Command), std::string::npos) << Command;
  EXPECT_EQ(RunTool({"print", "--help"}).Exit, 0);
  ToolRun Version = RunTool({"--version"});
  EXPECT_EQ(Version.Exit, 0);
  ASSERT_EQ(Version.Lines.size(), 1u);
  EXPECT_EQ(Version.Lines[0].rfind("devpath ", 0), 0u);
}

// Every option that takes a value also takes it attached, --option=value; "=" after the
// first belongs to the value, and an empty value is a value.
TEST(DevpathTool, OptionValuesAttachedWithEquals) {
  const std::string File = TempPath("path.bin");
  WriteFile(File, Bytes(HexBytes("01010600021F7FFF0400")));
  EXPECT_EQ(RunTool({"print", "--file=" + File}).Lines, std::vector<std::string>{"Pci(0x1F,0x2)"});
  const std::string Hex = "0101 0600\n021F\n";
  EXPECT_EQ(RunTool({"print-node", "--hex-file=-"}, &Hex).Lines,
            std::vector<std::string>{"Pci(0x1F,0x2)"});
  ToolRun Attached = RunTool({"make-load-option", "--description=a=b", "--attributes=0x9",
                              "--optional-data-text=", "Pci(0x0,0x0)"});
  ToolRun Apart = RunTool({"make-load-option", "--description", "a=b", "--attributes", "0x9",
                           "--optional-data-text", "", "Pci(0x0,0x0)"});
  EXPECT_EQ(Attached.Exit, 0);
  EXPECT_EQ(Attached.Lines, Apart.Lines);
  ASSERT_EQ(Attached.Lines.size(), 1u);
  EXPECT_EQ(Attached.Lines[0].substr(0, 8), "09000000");
  // After "--" an item that looks like an option is an item.
  EXPECT_EQ(RunTool({"parse", "--", "--dir=x"}).Exit, 0);
  // "=" with no name before it is no option with a value, and no "--" either.
  EXPECT_EQ(RunTool({"parse", "--=x", "Pci(0x0,0x0)"}).Exit, 2);
  std::remove(File.c_str());
}

// A terminal on standard input and no item: one line on standard error says that the tool
// reads there; from a file or a pipe, nothing is said.
TEST(DevpathTool, ReadingATerminalSaysSo) {
  const struct {
    std::vector<std::string> Args;
    const char* Output;
    const char* What;
  } Cases[] = {
      {{"parse-node"}, "01010600021F\n", "items, one a line,"},
      {{"print-node", "--hex-file", "-"}, "Pci(0x1F,0x2)\n", "hexadecimal bytes"},
      {{"make-load-option", "--description", "x", "--optional-data-file", "-", "Pci(0x1F,0x2)"},
       "010000000A007800000001010600021F7FFF04005063\n",
       "the optional data's bytes"},
  };
  for (const auto& Case : Cases) {
    const int Terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(Terminal, 0);
    ASSERT_EQ(grantpt(Terminal), 0);
    ASSERT_EQ(unlockpt(Terminal), 0);
    const std::string Side = ptsname(Terminal);
    // What is typed and an end of input (Ctrl-D; a second one after bytes that end no
    // line), waiting in the terminal for the tool.
    const std::string Typed = Case.Args[0] == "parse-node"   ? "Pci(0x1F,0x2)\n\x04"
                              : Case.Args[0] == "print-node" ? "01010600021F\n\x04"
                                                             : "Pc\x04\x04";
    ASSERT_EQ(write(Terminal, Typed.data(), Typed.size()), ssize_t(Typed.size()));
    const std::string Err = TempPath("err"), Out = TempPath("out");
    // A tool that waits for more than the terminal gave is stopped, and fails the case.
    std::string Command = "timeout 20 " + Quote(DEVPATH_TOOL);
    for (const std::string& Arg : Case.Args)
      Command += " " + Quote(Arg);
    Command += " <" + Quote(Side) + " >" + Quote(Out) + " 2>" + Quote(Err);
    EXPECT_EQ(std::system(Command.c_str()), 0) << Case.Args[0];
    close(Terminal);
    EXPECT_EQ(ReadFile(Out).substr(0, std::strlen(Case.Output)), Case.Output) << Case.Args[0];
    EXPECT_EQ(ReadFile(Err), std::string("devpath: reading ") + Case.What +
                                 " from the terminal (end with Ctrl-D; devpath --help for usage)\n")
        << Case.Args[0];
    std::remove(Err.c_str());
    std::remove(Out.c_str());
  }
  const std::string Piped = "Pci(0x1F,0x2)\n";
  EXPECT_EQ(RunTool({"parse-node"}, &Piped).Error, "");
}

// Output that cannot be written fails the run, for every command that writes.
TEST(DevpathTool, AFailedWriteToStandardOutputExitsOne) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  const std::string Directory = TempPath("efivars");
  const std::string Timeout = Directory + "/Timeout-8be4df61-93ca-11d2-aa0d-00e098032b8c";
  ASSERT_EQ(mkdir(Directory.c_str(), 0755), 0);
  WriteFile(Timeout, std::string("\x07\0\0\0\x05\0", 6));
  const std::vector<std::string> Commands = {"parse 'Pci(0x0,0x0)'",
                                             "print 7FFF0400",
                                             "--help",
                                             "--version",
                                             "make-load-option --description x 'Pci(0x0,0x0)'",
                                             "boot-entries --dir " + Quote(Directory),
                                             "boot-entries --json --dir " + Quote(Directory)};
  for (const std::string& Command : Commands) {
    const std::string Line =
        Quote(DEVPATH_TOOL) + " " + Command + " >/dev/full 2>/dev/null </dev/null";
    const int Status = std::system(Line.c_str());
    EXPECT_EQ(WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, 1) << Command;
  }
  std::remove(Timeout.c_str());
  rmdir(Directory.c_str());
}

TEST(DevpathTool, PathCommands) {
  const std::string Text = "Pci(0x1F,0x2)/Msg(0x7E,0102),\\EFI\\BOOT\\X.EFI";
  ToolRun Parsed = RunTool({"parse", Text});
  ASSERT_EQ(Parsed.Exit, 0);
  ASSERT_EQ(Parsed.Lines.size(), 1u);
  EXPECT_EQ(Parsed.Lines[0], "01010600021F037E06000102" + std::string("7F010400") +
                                 FilePathNode(u"\\EFI\\BOOT\\X.EFI") + End);
  ToolRun Printed = RunTool({"print", Parsed.Lines[0]});
  EXPECT_EQ(Printed.Exit, 0);
  EXPECT_EQ(Printed.Lines, std::vector<std::string>{Text});

  const std::string File = TempPath("path.bin");
  WriteFile(File, Bytes(HexBytes(Parsed.Lines[0])));
  EXPECT_EQ(RunTool({"print", "--file", File}).Lines, std::vector<std::string>{Text});
  std::remove(File.c_str());

  ToolRun Errors = RunBatch({"parse"}, {"Pci(0x1F,0x2)/Nope(1)", "Pci(0x1F,0x2)//Msg(1)",
                                        "Pci(0x1F,0x2", "File(\\a.efi)", ""});
  EXPECT_EQ(Errors.Exit, 1);
  EXPECT_EQ(Errors.Lines, (std::vector<std::string>{
                              "error: unknown keyword \"Nope(1)\" at character 14",
                              "error: empty node at character 14",
                              "error: unbalanced parentheses \"Pci(0x1F,0x2\" at character 0",
                              FilePathNode(u"\\a.efi") + End, End}));

  ToolRun Bad = RunBatch({"print"}, {"037E0000" + End, "037E0C00" + End, "037E0400", "0102",
                                     End + "00", "037E0400" + End, "7FFF05007F"});
  EXPECT_EQ(Bad.Exit, 1);
  EXPECT_EQ(Bad.Lines,
            (std::vector<std::string>{"error: node length below 4 at byte 0 (length 0)",
                                      "error: node runs past the end of the bytes at byte 0 "
                                      "(length 12)",
                                      "error: no end-of-path node at byte 4",
                                      "error: node runs past the end of the bytes at byte 0 "
                                      "(length 2)",
                                      "error: 1 byte after the end-of-path node", "Msg(0x7E)",
                                      "error: end-of-path node with data at byte 0 (length 5)"}));
  // A missing file and a directory are error lines, not a crash.
  for (const std::string& Unreadable : {TempPath("absent"), testing::TempDir()}) {
    for (const char* Command : {"print", "load-option"}) {
      SCOPED_TRACE(std::string(Command) + " " + Unreadable);
      ToolRun Run = std::string(Command) == "print" ? RunTool({Command, "--file", Unreadable})
                                                    : RunTool({Command, Unreadable});
      EXPECT_EQ(Run.Exit, 1);
      EXPECT_EQ(Run.Lines, std::vector<std::string>{"error: cannot read \"" + Unreadable + "\""});
    }
  }
}

TEST(DevpathTool, PrintFlagsReachThePrinters) {
  // CDROM prints its boot entry alone for display; Acpi has the PciRoot shortcut.
  const std::string Cdrom = "0402180001000000020000000000000003000000000000007FFF0400";
  EXPECT_EQ(RunTool({"print", Cdrom}).Lines, std::vector<std::string>{"CDROM(0x1,0x2,0x3)"});
  EXPECT_EQ(RunTool({"print", "--display-only", Cdrom}).Lines,
            std::vector<std::string>{"CDROM(0x1)"});
  EXPECT_EQ(RunTool({"print-node", "--display-only", Cdrom.substr(0, 48)}).Lines,
            std::vector<std::string>{"CDROM(0x1)"});
  // A short ATA node: a text made of bytes that are not there is wrong in every mode, so
  // it prints in the generic form with or without flags.
  const std::string ShortAta = "030104007F0104000101060002017FFF0400";
  for (const char* Flag : {"--round-trip", "--display-only", "--shortcuts"}) {
    EXPECT_EQ(RunTool({"print", ShortAta}).Lines,
              std::vector<std::string>{"Msg(0x1),Pci(0x1,0x2)"});
    EXPECT_EQ(RunTool({"print", Flag, ShortAta}).Lines,
              std::vector<std::string>{"Msg(0x1),Pci(0x1,0x2)"})
        << Flag;
  }
}

// Without flags a path prints as firmware shows it, each node as print-node gives it; with
// --round-trip a node whose text reads back to other bytes prints in the generic form, so
// the text parses back to the path. U-Boot's console path has a UART node of default
// fields (0 baud and data bits read back as 115200 and 8); a non-PNP ACPI HID reads back
// as a PNP one.
TEST(DevpathTool, PrintGivesTheFirmwaresTextAndRoundTripTheBytes) {
  const std::string VenHw = "01041400B9731DE684A3CC4AAEAB82E828F3628B";
  const std::string UartDefaults = "030E1300000000000000000000000000000000";
  const std::string AcpiNonPnp = "02010C00F022020000000000";
  const struct {
    std::string Hex;
    std::string Firmware;
    std::string RoundTrip;
  } Paths[] = {
      {VenHw + UartDefaults + End,
       "VenHw(E61D73B9-A384-4ACC-AEAB-82E828F3628B)/Uart(DEFAULT,DEFAULT,D,D)",
       "VenHw(E61D73B9-A384-4ACC-AEAB-82E828F3628B)/Msg(0xE,000000000000000000000000000000)"},
      {AcpiNonPnp + End, "Acpi(0x000222F0,0x0)", "AcpiPath(0x1,F022020000000000)"},
      {"03010400" + End, "Msg(0x1)", "Msg(0x1)"}, // shorter than the ATA layout
      {"01010600021F" + End, "Pci(0x1F,0x2)", "Pci(0x1F,0x2)"},
      // A control character prints as \xHH, which reads back as four characters: the
      // node holding it prints in the generic form, its neighbours as they are.
      {"04040800010000007FFF0400", "\\x01", "MediaPath(0x4,01000000)"},
      {"03180500017FFF0400", "Uri(\\x01)", "Msg(0x18,01)"},
      {"03100C0001000000000001007FFF0400", "UsbWwid(0x0,0x0,0x1,\"\\x01\")",
       "Msg(0x10,0100000000000100)"},
      {"01010600021F7F0104000404080041007F00" + End, "Pci(0x1F,0x2),A\\x7F",
       "Pci(0x1F,0x2),MediaPath(0x4,41007F00)"},
      {"0404080041000000" + VenHw + "0404080009000000" + End,
       "A/VenHw(E61D73B9-A384-4ACC-AEAB-82E828F3628B)/\\x09",
       "A/VenHw(E61D73B9-A384-4ACC-AEAB-82E828F3628B)/MediaPath(0x4,09000000)"},
  };
  std::vector<std::string> Items;
  for (const auto& Path : Paths)
    Items.push_back(Path.Hex);
  ToolRun Firmware = RunBatch({"print"}, Items);
  ToolRun RoundTrip = RunBatch({"print", "--round-trip"}, Items);
  EXPECT_EQ(Firmware.Exit, 0);
  EXPECT_EQ(RoundTrip.Exit, 0);
  ASSERT_EQ(Firmware.Lines.size(), Items.size());
  ASSERT_EQ(RoundTrip.Lines.size(), Items.size());
  std::vector<std::string> FirmwareTexts, RoundTripTexts;
  for (size_t I = 0; I < Items.size(); ++I) {
    EXPECT_EQ(Firmware.Lines[I], Paths[I].Firmware);
    EXPECT_EQ(RoundTrip.Lines[I], Paths[I].RoundTrip);
    FirmwareTexts.push_back(Paths[I].Firmware);
    RoundTripTexts.push_back(Paths[I].RoundTrip);
  }
  // The node printers give the same texts.
  EXPECT_EQ(RunBatch({"print-node"}, {UartDefaults, AcpiNonPnp}).Lines,
            (std::vector<std::string>{"Uart(DEFAULT,DEFAULT,D,D)", "Acpi(0x000222F0,0x0)"}));
  // Only the round-trip texts all read back to the bytes.
  EXPECT_EQ(RunBatch({"parse"}, RoundTripTexts).Lines, Items);
  ToolRun FirmwareBack = RunBatch({"parse"}, FirmwareTexts);
  ASSERT_EQ(FirmwareBack.Lines.size(), Items.size());
  EXPECT_NE(FirmwareBack.Lines[0], Items[0]);
  EXPECT_NE(FirmwareBack.Lines[1], Items[1]);
  EXPECT_EQ(FirmwareBack.Lines[3], Items[3]);
  // The option is the print command's alone.
  EXPECT_EQ(RunTool({"print-node", "--round-trip", UartDefaults}).Exit, 2);
}

// ---- text at the UTF-8 edge ----

TEST(DevpathTool, TextIsUtf8WithControlCharactersEscaped) {
  auto FilePath = [](const std::u16string& Name) { return FilePathNode(Name) + End; };
  // Printed: UTF-8 of one, two, three and four bytes at each length's edges, a surrogate
  // pair as its character, an unpaired surrogate and a control character escaped.
  const struct {
    std::u16string Name;
    std::string Line;
  } Printed[] = {
      {u"caf\u00E9", "caf\xC3\xA9"},
      {u"a\tb\x7F", "a\\x09b\\x7F"},
      {u"\x1F ~", "\\x1F ~"},
      {u"\x80", "\xC2\x80"},
      {u"\x7FF", "\xDF\xBF"},
      {u"\x800", "\xE0\xA0\x80"},
      {u"\xD7FF", "\xED\x9F\xBF"},
      {u"\xE000", "\xEE\x80\x80"},
      {u"\xFFFF", "\xEF\xBF\xBF"},
      {u"x\xD800y", "x\\uD800y"},
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {u"\xD800\xDC00", "\xF0\x90\x80\x80"},
      {u"\xD840\xDC00", "\xF0\xA0\x80\x80"},
      {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
      {u"\xDC00\xDC00", "\\uDC00\\uDC00"}, // two low halves, two high halves: no pair
      {u"\xDBFF\xDBFF", "\\uDBFF\\uDBFF"},
      {u"\xD800"
       u"a\xDC00",
       "\\uD800a\\uDC00"},
  };
  std::vector<std::string> Items, Lines;
  for (const auto& Case : Printed) {
    Items.push_back(FilePath(Case.Name));
    Lines.push_back(Case.Line);
  }
  ToolRun Run = RunBatch({"print"}, Items);
  EXPECT_EQ(Run.Exit, 0);
  EXPECT_EQ(Run.Lines, Lines);

  // Read: each edge of each length, and what is not UTF-8 or has no UCS-2 form, its
  // position in characters of the text.
  const struct {
    std::string Text;
    std::string Line;
  } Read[] = {
      {"caf\xC3\xA9", FilePath(u"caf\u00E9")},
      {"a\x7F", FilePath(u"a\x7F")},
      {"\xC2\x80", FilePath(u"\x80")},
      {"\xDF\xBF", FilePath(u"\x7FF")},
      {"\xE0\xA0\x80", FilePath(u"\x800")},
      {"\xE3\x81\x82", FilePath(u"\x3042")},
      {"\xED\x9F\xBF", FilePath(u"\xD7FF")},
      {"\xEE\x80\x80", FilePath(u"\xE000")},
      {"\xEF\xBF\xBF", FilePath(u"\xFFFF")},
      {"\xF0\x9F\x98\x80", "error: character beyond U+FFFF at character 0"},
      {"\xF0\x90\x80\x80", "error: character beyond U+FFFF at character 0"},
      {"\xF1\x80\x80\x80", "error: character beyond U+FFFF at character 0"},
      {"\xF4\x8F\xBF\xBF", "error: character beyond U+FFFF at character 0"},
      {"\xC3", "error: malformed UTF-8 at character 0"},
      {"\xC3(", "error: malformed UTF-8 at character 0"},
      {"a\x80", "error: malformed UTF-8 at character 1"},
      {"\xC0\xAF", "error: malformed UTF-8 at character 0"}, // overlong forms of each length
      {"\xC1\xBF", "error: malformed UTF-8 at character 0"},
      {"\xE0\x9F\xBF", "error: malformed UTF-8 at character 0"},
      {"\xF0\x8F\xBF\xBF", "error: malformed UTF-8 at character 0"},
      {"\xF4\x90\x80\x80", "error: malformed UTF-8 at character 0"}, // beyond U+10FFFF
      {"\xED\xA0\x80", "error: malformed UTF-8 at character 0"},     // U+D800 to U+DFFF
      {"\xED\xAF\xBF", "error: malformed UTF-8 at character 0"},
      {"\xED\xB0\x80", "error: malformed UTF-8 at character 0"},
      {"\xED\xBF\xBF", "error: malformed UTF-8 at character 0"},
      // Characters, not bytes: the C interface and the Python module give the same 4.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xFF", "error: malformed UTF-8 at character 4"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xED\xA0\x80", "error: malformed UTF-8 at character 4"},
      {std::string("ab\0c", 4), "error: zero character at character 2"},
  };
  Items.clear();
  Lines.clear();
  for (const auto& Case : Read) {
    Items.push_back(Case.Text);
    Lines.push_back(Case.Line);
  }
  ToolRun Parsed = RunBatch({"parse"}, Items);
  EXPECT_EQ(Parsed.Exit, 1);
  EXPECT_EQ(Parsed.Lines, Lines);

  // A text quoted in an error line: control characters and DEL escaped, the rest as given.
  ToolRun Quoted = RunBatch({"parse-node"}, {"\x01", "\x1F", " ~", "\x7F", "\xC3\xA9"});
  EXPECT_EQ(Quoted.Lines,
            (std::vector<std::string>{"error: node text without its parentheses: \"\\x01\"",
                                      "error: node text without its parentheses: \"\\x1F\"",
                                      "error: node text without its parentheses: \" ~\"",
                                      "error: node text without its parentheses: \"\\x7F\"",
                                      "error: node text without its parentheses: \"\xC3\xA9\""}));
}

// ---- load options ----

std::vector<UINT8> LoadOptionBytes(const std::u16string& Description, const std::string& ListHex,
                                   const std::string& DataHex) {
  std::vector<UINT8> Option = {1, 0, 0, 0, 0, 0};
  const std::vector<UINT8> List = HexBytes(ListHex);
  WriteU16(&Option[4], static_cast<UINT16>(List.size()));
  for (char16_t C : Description)
    Option.insert(Option.end(), {UINT8(C), UINT8(C >> 8)});
  Option.insert(Option.end(), {0, 0});
  Option.insert(Option.end(), List.begin(), List.end());
  const std::vector<UINT8> Data = HexBytes(DataHex);
  Option.insert(Option.end(), Data.begin(), Data.end());
  return Option;
}

TEST(DevpathTool, LoadOptions) {
  const std::string Boot = TempPath("Boot0001");
  const std::string Efivarfs = TempPath("Boot0001-efivarfs");
  const std::string Truncated = TempPath("Boot0002");
  const std::vector<UINT8> Option = LoadOptionBytes(u"debian\t1",
                                                    "01010600021F"
                                                    "04040A00410042000000" +
                                                        End + "037E0400" + End,
                                                    "AABBCC");
  WriteFile(Boot, Bytes(Option));
  WriteFile(Efivarfs, std::string("\x07\x00\x00\x00", 4) + Bytes(Option));
  WriteFile(Truncated, std::string("\x07\x00\x00\x00", 4) +
                           Bytes(std::vector<UINT8>(Option.begin(), Option.end() - 8)));
  const std::string Expected = "debian\\x091\tPci(0x1F,0x2)/AB\tMsg(0x7E)\t3";

  EXPECT_EQ(RunTool({"load-option", Boot}).Lines, std::vector<std::string>{Expected});
  // An efivarfs file read without --efivarfs: its error says what would decode it.
  ToolRun Forgotten = RunTool({"load-option", Efivarfs});
  EXPECT_EQ(Forgotten.Exit, 1);
  ASSERT_EQ(Forgotten.Lines.size(), 1u);
  EXPECT_TRUE(IsError(Forgotten.Lines[0]));
  EXPECT_NE(Forgotten.Lines[0].find("(it decodes with --efivarfs)"), std::string::npos)
      << Forgotten.Lines[0];
  EXPECT_EQ(RunTool({"load-option", Truncated}).Lines[0].find("--efivarfs"), std::string::npos);
  ToolRun Run = RunBatch({"load-option", "--efivarfs"}, {Efivarfs, Truncated, TempPath("none")});
  EXPECT_EQ(Run.Exit, 1);
  ASSERT_EQ(Run.Lines.size(), 3u);
  EXPECT_EQ(Run.Lines[0], Expected);
  EXPECT_EQ(Run.Lines[1], "error: file path list runs past the end of the option at byte 28");
  EXPECT_TRUE(IsError(Run.Lines[2]));
  // Every cut of the option is an error line, never a crash.
  std::vector<std::string> Cuts;
  for (size_t Size = 0; Size + 3 < Option.size(); ++Size) {
    Cuts.push_back(TempPath("cut"));
    WriteFile(Cuts.back(), Bytes(std::vector<UINT8>(Option.begin(), Option.begin() + Size)));
  }
  ToolRun CutRun = RunBatch({"load-option"}, Cuts);
  EXPECT_EQ(CutRun.Exit, 1);
  ASSERT_EQ(CutRun.Lines.size(), Cuts.size());
  for (const std::string& Line : CutRun.Lines)
    EXPECT_TRUE(IsError(Line)) << Line;
  for (const std::string& Cut : Cuts)
    std::remove(Cut.c_str());
  std::remove(Boot.c_str());
  std::remove(Efivarfs.c_str());
  std::remove(Truncated.c_str());
}

// ---- the shared node cases, one batch per command ----

TEST(DevpathTool, NodeCasesParseNodeByNode) {
  std::vector<const NodeCase*> Cases;
  std::vector<std::string> Items;
  for (size_t I = 0; I < NodeCaseCount; ++I) {
    if (NodeCases[I].Text == nullptr) continue;
    Cases.push_back(&NodeCases[I]);
    Items.push_back(NodeCases[I].Text);
  }
  ToolRun Run = RunBatch({"parse-node"}, Items);
  ASSERT_EQ(Run.Lines.size(), Items.size());
  for (size_t I = 0; I < Cases.size(); ++I) {
    // The parser builds an end-of-path node, which the tool refuses as a node of its own.
    const bool EndOfPath = Cases[I]->Hex != nullptr && NoBlanks(Cases[I]->Hex) == "7FFF0400";
    if (Cases[I]->Hex == nullptr || EndOfPath)
      EXPECT_TRUE(IsError(Run.Lines[I])) << DescribeCase(*Cases[I]) << ": " << Run.Lines[I];
    else
      EXPECT_EQ(Run.Lines[I], NoBlanks(Cases[I]->Hex)) << DescribeCase(*Cases[I]);
  }
}

TEST(DevpathTool, NodeCasesPrintNodeByNode) {
  const struct {
    const char* Flag;
    const char* NodeCase::*Expected;
  } FlagSets[] = {
      {nullptr, nullptr},
      {"--display-only", &NodeCase::Display},
      {"--shortcuts", &NodeCase::Shortcuts},
  };
  std::vector<const NodeCase*> Cases;
  std::vector<std::string> Items;
  for (size_t I = 0; I < NodeCaseCount; ++I) {
    if (NodeCases[I].Hex == nullptr) continue;
    Cases.push_back(&NodeCases[I]);
    Items.push_back(NoBlanks(NodeCases[I].Hex));
  }
  for (const auto& Flags : FlagSets) {
    SCOPED_TRACE(Flags.Flag != nullptr ? Flags.Flag : "no flags");
    std::vector<std::string> Args = {"print-node"};
    if (Flags.Flag != nullptr) Args.push_back(Flags.Flag);
    ToolRun Run = RunBatch(Args, Items);
    ASSERT_EQ(Run.Lines.size(), Items.size());
    for (size_t I = 0; I < Cases.size(); ++I) {
      const NodeCase& Case = *Cases[I];
      const std::vector<UINT8> Node = HexBytes(Case.Hex);
      // The tool takes only a node whose length field counts the bytes given.
      if (Node.size() < 4 || ReadU16(&Node[2]) != Node.size() ||
          FindPrinter(HostTables(), Node[0], Node[1]) == nullptr) {
        EXPECT_TRUE(IsError(Run.Lines[I])) << DescribeCase(Case);
        continue;
      }
      const char* Printed = Case.Printed != nullptr ? Case.Printed : Case.Text;
      const char* Expected = Printed;
      if (Flags.Expected != nullptr && Case.*Flags.Expected != nullptr)
        Expected = Case.*Flags.Expected;
      EXPECT_EQ(Run.Lines[I], Expected) << DescribeCase(Case);
    }
  }
}

bool IsGenericForm(const std::string& Text) {
  for (const char* Name :
       {"HardwarePath(0x", "AcpiPath(0x", "Msg(0x", "MediaPath(0x", "BbsPath(0x", "Path(0x"})
    if (Text.rfind(Name, 0) == 0) return true;
  return false;
}

// As one-node paths. The parse command gives the node and the end node. The print command
// without flags gives exactly what print-node gives for a node of a kind with a row that
// holds every fixed field its printer reads, and the generic form for any other; with
// --round-trip it gives a text that parse reads back to the same bytes, the node's own text
// where that reads back and the generic form where it does not.
TEST(DevpathTool, NodeCasesAsWholePaths) {
  std::vector<const NodeCase*> Cases;
  std::vector<std::string> Items;
  for (size_t I = 0; I < NodeCaseCount; ++I) {
    if (NodeCases[I].Text == nullptr) continue;
    Cases.push_back(&NodeCases[I]);
    Items.push_back(NodeCases[I].Text);
  }
  ToolRun Parsed = RunBatch({"parse"}, Items);
  ASSERT_EQ(Parsed.Lines.size(), Items.size());
  for (size_t I = 0; I < Cases.size(); ++I) {
    const NodeCase& Case = *Cases[I];
    const std::string Hex = Case.Hex != nullptr ? NoBlanks(Case.Hex) : "";
    if (Case.Hex == nullptr || Hex.rfind("7FFF", 0) == 0) // an end node cannot be written out
      EXPECT_TRUE(IsError(Parsed.Lines[I])) << DescribeCase(Case) << ": " << Parsed.Lines[I];
    else
      EXPECT_EQ(Parsed.Lines[I], Hex + End) << DescribeCase(Case);
  }

  Cases.clear();
  Items.clear();
  std::vector<std::string> NodeItems;
  for (size_t I = 0; I < NodeCaseCount; ++I) {
    if (NodeCases[I].Hex == nullptr || NoBlanks(NodeCases[I].Hex).rfind("7FFF", 0) == 0) continue;
    // Nodes whose length field does not count their bytes are no path.
    const std::vector<UINT8> Node = HexBytes(NodeCases[I].Hex);
    if (ReadU16(&Node[2]) != Node.size()) continue;
    Cases.push_back(&NodeCases[I]);
    NodeItems.push_back(NoBlanks(NodeCases[I].Hex));
    Items.push_back(NodeItems.back() + End);
  }
  ToolRun Printed = RunBatch({"print"}, Items);
  ToolRun RoundTrip = RunBatch({"print", "--round-trip"}, Items);
  ToolRun NodeTexts = RunBatch({"print-node"}, NodeItems);
  ASSERT_EQ(Printed.Lines.size(), Items.size());
  ASSERT_EQ(RoundTrip.Lines.size(), Items.size());
  ASSERT_EQ(NodeTexts.Lines.size(), Items.size());
  std::vector<std::string> ReadBack;
  std::vector<size_t> ReadBackCase;
  size_t Differ = 0;
  for (size_t I = 0; I < Cases.size(); ++I) {
    const NodeCase& Case = *Cases[I];
    SCOPED_TRACE(DescribeCase(Case));
    const std::vector<UINT8> Node = HexBytes(Case.Hex);
    const NodeToTextRow* Row = FindNodeToTextRow(Node[0], Node[1]);
    // An end of instance prints as "," only when it carries no data.
    const bool IsEndNode = Node[0] == 0x7F;
    const bool HasOwnText = Row != nullptr &&
                            Node.size() >= NodeFixedLengthTable[Row - NodeToTextTable] &&
                            (!IsEndNode || Node.size() == 4);
    const bool IsFilePath = Node[0] == 4 && Node[1] == 4;
    ASSERT_FALSE(IsError(Printed.Lines[I])) << Printed.Lines[I];
    ASSERT_FALSE(IsError(RoundTrip.Lines[I])) << RoundTrip.Lines[I];
    if (HasOwnText) {
      EXPECT_EQ(Printed.Lines[I], NodeTexts.Lines[I]);
    } else {
      EXPECT_TRUE(IsGenericForm(Printed.Lines[I])) << Printed.Lines[I];
      EXPECT_EQ(RoundTrip.Lines[I], Printed.Lines[I]);
    }
    // The row's own text where it reads back, in both modes.
    const bool RowReadsBack = Case.Text != nullptr && !Case.NoRoundTrip;
    if (HasOwnText && RowReadsBack && !IsFilePath) EXPECT_EQ(RoundTrip.Lines[I], Printed.Lines[I]);
    if (HasOwnText && Case.NoRoundTrip && !IsEndNode) {
      EXPECT_TRUE(IsGenericForm(RoundTrip.Lines[I])) << RoundTrip.Lines[I];
      EXPECT_NE(RoundTrip.Lines[I], Printed.Lines[I]);
      ++Differ;
    }
    ReadBack.push_back(RoundTrip.Lines[I]);
    ReadBackCase.push_back(I);
  }
  EXPECT_GT(Differ, 0u) << "no case prints differently with --round-trip";
  ToolRun Again = RunBatch({"parse"}, ReadBack);
  ASSERT_EQ(Again.Lines.size(), ReadBack.size());
  for (size_t K = 0; K < ReadBack.size(); ++K)
    EXPECT_EQ(Again.Lines[K], Items[ReadBackCase[K]])
        << DescribeCase(*Cases[ReadBackCase[K]]) << " printed " << ReadBack[K];
}

} // namespace

// Every keyword of the keyword table and every node kind of the printer table, in
// their listed order, reaches a working handler through the tool: the first case of
// each keyword parses to its bytes, and the first case node of each kind prints text.
TEST(DevpathTool, EveryRowOfBothTablesIsServedInOrder) {
  std::vector<std::string> Keywords, ParseItems, ParseExpected;
  for (const TextToNodeRow* Row = TextToNodeTable; Row->Keyword != nullptr; ++Row) {
    const std::string Keyword = Utf8(Row->Keyword);
    Keywords.push_back(Keyword);
    for (size_t I = 0; I < NodeCaseCount; ++I) {
      const NodeCase& Case = NodeCases[I];
      if (Case.Text == nullptr || Case.Hex == nullptr) continue;
      if (std::string(Case.Text).rfind(Keyword + "(", 0) != 0) continue;
      ParseItems.push_back(Case.Text);
      ParseExpected.push_back(NoBlanks(Case.Hex));
      break;
    }
    ASSERT_EQ(ParseItems.size(), Keywords.size()) << "no case for keyword " << Keyword;
  }
  ASSERT_EQ(Keywords.size(), TextToNodeRowCount);
  ToolRun Parsed = RunBatch({"parse-node"}, ParseItems);
  EXPECT_EQ(Parsed.Exit, 0);
  ASSERT_EQ(Parsed.Lines.size(), ParseItems.size());
  for (size_t I = 0; I < ParseItems.size(); ++I)
    EXPECT_EQ(Parsed.Lines[I], ParseExpected[I]) << "row " << I + 1 << ": " << ParseItems[I];

  std::vector<std::string> PrintItems;
  for (const NodeToTextRow* Row = NodeToTextTable; Row->Printer != nullptr; ++Row) {
    for (size_t I = 0; I < NodeCaseCount; ++I) {
      if (NodeCases[I].Hex == nullptr) continue;
      std::vector<UINT8> Node = HexBytes(NodeCases[I].Hex);
      if (Node.size() < 4 || Node[0] != Row->Type || Node[1] != Row->SubType) continue;
      PrintItems.push_back(NoBlanks(NodeCases[I].Hex));
      break;
    }
    ASSERT_EQ(PrintItems.size(), static_cast<size_t>(Row - NodeToTextTable) + 1)
        << "no case for node kind (" << int(Row->Type) << ", " << int(Row->SubType) << ")";
  }
  ASSERT_EQ(PrintItems.size(), NodeToTextRowCount);
  ToolRun Printed = RunBatch({"print-node"}, PrintItems);
  EXPECT_EQ(Printed.Exit, 0);
  ASSERT_EQ(Printed.Lines.size(), PrintItems.size());
  for (size_t I = 0; I < PrintItems.size(); ++I) {
    EXPECT_FALSE(Printed.Lines[I].empty()) << "row " << I + 1 << ": " << PrintItems[I];
    EXPECT_FALSE(IsError(Printed.Lines[I])) << "row " << I + 1 << ": " << Printed.Lines[I];
  }
}

// ---- parameters checked against their fields ----

const std::string Disk = "HD(1,GPT,0E6E2E9C-7D4A-4A5D-9A1B-3C2D1E0F4A5B,0x800,0x100000)";

// Each typo is read the lenient way, with a warning, by default; under --strict it is the
// item's error and no bytes. The position counts characters of the item from 0.
TEST(DevpathTool, ParametersThatDoNotFitTheirFieldsWarnOrFailUnderStrict) {
  const struct {
    std::string Text;
    size_t Position;
    const char* Problem;
  } Cases[] = {
      {"Pci(1F,2)", 4, "Pci: \"1F\" is not a number with 0x; read as 0x1"},
      {"Pci(0x1FF,0)", 4, "Pci: \"0x1FF\" is wider than 8 bits; read as 0xFF"},
      {"Pci(0xG,0x0)", 4, "Pci: \"0xG\" is not a number; read as 0x0"},
      {"Pci(zz,0x0)", 4, "Pci: \"zz\" is not a number; read as 0x0"},
      {"I1394(1g)", 6, "I1394: \"1g\" is not a number; read as 0x1"},
      {"MemoryMapped(0x1,1x,0x0)", 17, "MemoryMapped: \"1x\" is not a number; read as 0x1"},
      {"IPv4(192.168.1.300)", 5, "IPv4: \"192.168.1.300\" is not an IPv4 address; read as 0.0.0.0"},
      {"IPv4(1.2.3.4,zz)", 13,
       "IPv4: \"zz\" is neither one of the field's words nor a number; read as 0x0"},
      {"IPv4(1.2.3.4,TCP,static)", 17,
       "IPv4: \"static\" is not one of the field's words; read as DHCP"},
      {"IPv6(zz)", 5, "IPv6: \"zz\" is not an IPv6 address; read as ::"},
      {"IPv6(::1,UDP,Stateless)", 13,
       "IPv6: \"Stateless\" is not one of the field's words; read as StatefulAutoConfigure"},
      // Every address of a DNS node is of the family its text's first "." or ":" chose.
      {"Dns(1.2.3.4,zz)", 12, "Dns: \"zz\" is not an IPv4 address; read as 0.0.0.0"},
      {"Dns(1.2.3.4,::1)", 12, "Dns: \"::1\" is not an IPv4 address; read as 0.0.0.0"},
      {"VenHw(1234-5678,00)", 6,
       "VenHw: \"1234-5678\" is not a GUID; read as 00000000-0000-0000-0000-000000000000"},
      {"VenHw(0E6E2E9C-7D4A-4A5D-9A1B-3C2D1E0F4AZZ)", 6,
       "VenHw: \"0E6E2E9C-7D4A-4A5D-9A1B-3C2D1E0F4AZZ\" is not a GUID; read as "
       "00000000-0000-0000-0000-000000000000"},
      {"VenHw(E0C14753-F9BE-11D2-9A0C-0090273FC14D,ABC)", 43,
       "VenHw: \"ABC\" is not whole bytes of hexadecimal digits; read as 0000"},
      {"Msg(0x7E,ABC)", 9, "Msg: \"ABC\" is not whole bytes of hexadecimal digits; read as AB"},
      {"Pci(0x1)", 7, "Pci: parameter 2 is missing; read as 0"},
      {"AcpiAdr()", 8, "AcpiAdr: parameter 1 is missing; read as 0"},
      {"Pci(1,2,3)", 8, "Pci: \"3\" is beyond the 2 parameters Pci takes; ignored"},
      {"Ata(Primery,Master,0)", 4,
       "Ata: \"Primery\" is neither one of the field's words nor a number; read as 0x0"},
      {"Ata(1F,0,0)", 4,
       "Ata: \"1F\" is neither one of the field's words nor a number; read as 0x1"},
      {"Ata(Primary,master,0)", 12,
       "Ata: \"master\" is neither one of the field's words nor a number; read as 0x0"},
      {"UartFlowCtrl(xonxoff)", 13,
       "UartFlowCtrl: \"xonxoff\" is not one of the field's words; read as None"},
      {"BBS(Floppy2,x,0x0)", 4,
       "BBS: \"Floppy2\" is neither one of the field's words nor a number; read as 0x0"},
      {"HD(1,gpt,0,0x800,0x800)", 5,
       "HD: \"gpt\" is neither one of the field's words nor a number; read as 0x0"},
      {"HD(1,MBR,0x123456789,0x800,0x800)", 9,
       "HD: \"0x123456789\" is wider than 32 bits; read as 0x23456789"},
      {"PciRoot(0x0)/Pci(0x1,0x0)/USB(0x1,0x100)", 34,
       "USB: \"0x100\" is wider than 8 bits; read as 0x0"},
      // EISA ids: three letters, then the product number.
      {"Acpi(0x000222F0,0x0)", 5,
       "Acpi: \"0x000222F0\" is not an EISA id (three letters, then four hexadecimal digits); "
       "read as PXP22F0"},
      {"AcpiEx(PNP0A03,PN,0,,,)", 15,
       "AcpiEx: \"PN\" is not an EISA id (three letters, then four hexadecimal digits); read as "
       "@@@0000"},
      {"AcpiExp(ABC0001,0ABC,u)", 16, "AcpiExp: \"0ABC\" is neither 0 nor an EISA id; read as 0"},
      // Hexadecimal bytes of the field's length.
      {"MAC(aabbccddeeff0011,0x1)", 4,
       "MAC: \"aabbccddeeff0011\" is not 12 hexadecimal digits; read as AABBCCDDEEFF"},
      {"MAC(000102030405,0x6)", 4,
       "MAC: \"000102030405\" is not 64 hexadecimal digits; read as "
       "0000000000000000000000000000000000000000000000000000000000000000"},
      {"Bluetooth(0001020304)", 10,
       "Bluetooth: \"0001020304\" is not 12 hexadecimal digits; read as 000000000000"},
      {"NVMe(0x1,00-25)", 9,
       "NVMe: \"00-25\" is not eight groups of two hexadecimal digits joined by \"-\"; read as "
       "00-25-00-00-00-00-00-00"},
      {"NVMe(1,aa-bb-cc-dd-ee-ff-00-11-22)", 7,
       "NVMe: \"aa-bb-cc-dd-ee-ff-00-11-22\" is not eight groups of two hexadecimal digits "
       "joined by \"-\"; read as AA-BB-CC-DD-EE-FF-00-11"},
      {"NVMe(1,01--03-04-05-06-07-08)", 7,
       "NVMe: \"01--03-04-05-06-07-08\" is not eight groups of two hexadecimal digits joined by "
       "\"-\"; read as 01-00-03-04-05-06-07-08"},
      {"NVMe(1,01-02-03-04-05-06-07-1g)", 7,
       "NVMe: \"01-02-03-04-05-06-07-1g\" is not eight groups of two hexadecimal digits joined "
       "by \"-\"; read as 01-02-03-04-05-06-07-01"},
      {"NVMe(1,123-02-03-04-05-06-07-08)", 7,
       "NVMe: \"123-02-03-04-05-06-07-08\" is not eight groups of two hexadecimal digits "
       "joined by \"-\"; read as 23-02-03-04-05-06-07-08"},
      // Each UART field against its words.
      {"Uart(115200,8,X,1)", 14,
       "Uart: \"X\" is neither one of the field's words nor a number; read as 0x0"},
      {"Uart(115200,8,Even,1)", 14,
       "Uart: \"Even\" is not one of the field's words; read by its first letter as E"},
      {"Uart(default,8,N,1)", 5,
       "Uart: \"default\" is neither one of the field's words nor a number; read as 0x0"},
      {"Uart(115200,8,N,1.0)", 16,
       "Uart: \"1.0\" is neither one of the field's words nor a number; read as 0x1"},
      // The SAS topology: the fields after SATA or SAS, and nothing after any other.
      {"SasEx(1,0,0,sata)", 12,
       "SasEx: \"sata\" is neither one of the field's words nor a number; read as 0x0"},
      {"SAS(1,2,3,NoTopology,External,0,0,0)", 21,
       "SAS: \"External\" is not read after the device type \"NoTopology\"; ignored"},
      {"SasEx(1,0,0,SATA,2,Direct,0)", 17, "SasEx: \"2\" is wider than 1 bit; read as 0x0"},
      {"SasEx(1,0,0,SATA,Internal,4,0)", 26, "SasEx: \"4\" is wider than 2 bits; read as 0x0"},
      {"SasEx(1,0,0,SAS,Internal,Direct,257)", 32,
       "SasEx: \"257\" is beyond the last drive bay, 256; read as 0x1"},
      {"SasEx(1,0,0,SAS,Internal,Direct,0x10101)", 32,
       "SasEx: \"0x10101\" is wider than 16 bits; read as 0x1"},
      // iSCSI login options: each word list reads any other text as one of its words.
      {"iSCSI(t,0,1,crc32c)", 12,
       "iSCSI: \"crc32c\" is not one of the field's words; read as None"},
      {"iSCSI(t,0,1,None,None,CHAP,TCP)", 22,
       "iSCSI: \"CHAP\" is not one of the field's words; read as CHAP_BI"},
      {"iSCSI(t,0,1,None,None,None,UDP)", 27,
       "iSCSI: \"UDP\" is not one of the field's words; read as reserved"},
      // Text the node keeps in 8 bits a character.
      {"iSCSI(\xC5\x81\xC3\xA9,0,1)", 6,
       "iSCSI: \"\xC5\x81\xC3\xA9\" holds a character beyond U+00FF, which keeps only its low 8 "
       "bits; read as \"A\xC3\xA9\""},
      {"Uri(http://x/\xC4\x85)", 4,
       "Uri: \"http://x/\xC4\x85\" holds a character beyond U+00FF, which keeps only its low 8 "
       "bits; read as \"http://x/\\x05\""},
      {"Wi-Fi(" + std::string(33, 'a') + ")", 6,
       "Wi-Fi: \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\" is longer than 32 characters; read as "
       "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\""},
      // What the path layer makes of a text: a file path node of a keyword's name, and a
      // file written with slashes after a disk.
      {"PciRoot/Pci(0x1,0x0)", 0,
       "PciRoot: read as a file path node; did you mean PciRoot(\xE2\x80\xA6)?"},
      {"Pci(0x0,0x0)/Sata", 13, "Sata: read as a file path node; did you mean Sata(\xE2\x80\xA6)?"},
      {Disk + "/EFI/debian/shimx64.efi", 62,
       "three file path nodes; a file on the disk is written \\EFI\\debian\\shimx64.efi"},
      {"CDROM(0x0,0x0,0x0)/boot/x.efi,Pci(0x0,0x0)", 19,
       "two file path nodes; a file on the disk is written \\boot\\x.efi"},
  };
  std::vector<std::string> Items;
  for (const auto& Case : Cases)
    Items.push_back(Case.Text);
  ToolRun Warned = RunBatch({"parse"}, Items);
  ToolRun Strict = RunBatch({"parse", "--strict"}, Items);
  EXPECT_EQ(Warned.Exit, 0);
  EXPECT_EQ(Strict.Exit, 1);
  ASSERT_EQ(Warned.Lines.size(), Items.size());
  ASSERT_EQ(Strict.Lines.size(), Items.size());
  std::string Warnings;
  for (size_t I = 0; I < Items.size(); ++I) {
    SCOPED_TRACE(Items[I]);
    const std::string At = " at character " + std::to_string(Cases[I].Position);
    Warnings += "devpath: line " + std::to_string(I + 1) + ": warning: character " +
                std::to_string(Cases[I].Position) + ": " + Cases[I].Problem + "\n";
    EXPECT_FALSE(IsError(Warned.Lines[I]));
    EXPECT_EQ(Strict.Lines[I], "error: " + std::string(Cases[I].Problem) + At);
  }
  // One warning per item, each on the line of its item.
  EXPECT_EQ(Warned.Error, Warnings);
  // The lenient bytes are the firmware's, as they were before the check.
  EXPECT_EQ(Warned.Lines[0], "010106000201" + End);
  ToolRun Node = RunTool({"parse-node", "--strict", "Pci(1F,2)"});
  EXPECT_EQ(Node.Exit, 1);
  EXPECT_EQ(Node.Lines, std::vector<std::string>{"error: Pci: \"1F\" is not a number with 0x; "
                                                 "read as 0x1 at character 4"});
}

// Texts that fit every field and read as what they say: under --strict each parses, with no
// warning without it.
TEST(DevpathTool, StrictAcceptsTextsThatFit) {
  const std::vector<std::string> Items = {
      "Pci(0xa,0xf)", "Pci(0xA,0xF)", "Pci(00,0X1F)", "Ata(Primary,Slave,0x0)", "Ata(1,0,0)",
      "Uart(DEFAULT,DEFAULT,D,D)", "Uart(9600,7,2,0x2)", "Uart(9600,8,S,1.5)",
      "SasEx(1,0,0,NoTopology,0,0,0)", "SasEx(1,0,0,0x105,0,0,0)", "SasEx(1,0,0,SATA,1,3,256)",
      "SAS(0x1234,0,0,SATA,External,Direct,3,0)", "NVMe(1,1-2-3-4-5-6-7-8)", "Acpi(pnp0a03,0)",
      "AcpiEx(@@@0000,[\\]0000,0x9,h,c,u)", "AcpiExp(^_Z0000,0,u)", "AcpiExp(ABC0001,0,u)",
      "MAC(" + std::string(64, 'f') + ",0x6)", "Bluetooth(aAbBcCdDeEfF)", "Msg(0x7E)",
      "VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D,0102ab)", "Dns(::1,fe80::1)",
      "iSCSI(t,0,1,CRC32C,None,None,reserved)", "IPv4(1.2.3.4,17,Static)",
      "iSCSI(caf\xC3\xA9,0,1,None,None,None,TCP)", "Wi-Fi(" + std::string(32, 'a') + ")", "Wi-Fi()",
      "BBS(HD,\xC3\xBF,0x0)",
      // A file path after a disk: with backslashes, as one name, or File(...) nodes.
      Disk + "/\\EFI\\debian\\shimx64.efi", Disk + "/\\EFI/debian", Disk + "/shimx64.efi",
      Disk + "/File(EFI)/File(x.efi)",
      // Names not after a media node, and a name that is no keyword (case included).
      "EFI/debian/shimx64.efi", "Pci(0x0,0x0)/EFI/x.efi", "pciroot/Pci(0x0,0x0)", "File"};
  ToolRun Strict = RunBatch({"parse", "--strict"}, Items);
  ToolRun Warned = RunBatch({"parse"}, Items);
  EXPECT_EQ(Strict.Exit, 0);
  EXPECT_EQ(Strict.Error, "");
  EXPECT_EQ(Warned.Error, "");
  EXPECT_EQ(Strict.Lines, Warned.Lines);
}

// The firmware's own printed text fits every field: under --strict each parses.
TEST(DevpathTool, StrictAcceptsEveryPrintedNodeText) {
  std::vector<std::string> Items;
  for (size_t I = 0; I < NodeCaseCount; ++I) {
    const NodeCase& Case = NodeCases[I];
    // Cases that parse a text and print it back in the firmware's form.
    const char* Printed = Case.Printed;
    if (Case.Text == nullptr || Printed == nullptr || Case.Hex == nullptr || Case.NoRoundTrip)
      continue;
    if (std::strchr(Printed, '\n') != nullptr) continue;
    Items.push_back(Printed);
  }
  ASSERT_GT(Items.size(), 100u);
  ToolRun Strict = RunBatch({"parse", "--strict"}, Items);
  ASSERT_EQ(Strict.Lines.size(), Items.size());
  for (size_t I = 0; I < Items.size(); ++I)
    EXPECT_EQ(Strict.Lines[I].find("error: "), std::string::npos)
        << Items[I] << " " << Strict.Lines[I];
}

// A leading "/", as U-Boot prints paths, gives the same bytes as without it.
TEST(DevpathTool, ParseAcceptsALeadingSlash) {
  const std::string Path = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)";
  ToolRun Plain = RunTool({"parse", Path});
  ToolRun Slashed = RunTool({"parse", "/" + Path});
  EXPECT_EQ(Plain.Exit, 0);
  EXPECT_EQ(Slashed.Exit, 0);
  EXPECT_EQ(Slashed.Lines, Plain.Lines);
}
