// The devpath tool, run as a program: commands, batch mode, errors and exit codes,
// text at the UTF-8 edge, load option files, and the shared node cases in one batch
// per command.
#include "devpath/path.h"
#include "tests/node_case_runner.h"
#include "tests/test_support.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  EXPECT_EQ(Batch.Error,
            "devpath: line 2: error: unknown keyword \"Nope(1)\" at offset 14\n"
            "  Pci(0x1F,0x2)/Nope(1)\n"
            "                ^\n"
            "devpath: line 3: warning: offset 5: Pci: \"1F\" is not a number with 0x; read as 0x1\n"
            "devpath: line 4: error: malformed UTF-8 at byte 6\n"
            "  caf\xC3\xA9/?\n"
            "       ^\n"
            "devpath: line 5: error: unbalanced parentheses \"\\x09Pci(0x1\" at offset 0\n"
            "  ?Pci(0x1\n"
            "  ^\n");
  // A command-line item has no line number; a strict refusal points at its parameter.
  ToolRun Strict = RunTool({"parse-node", "--strict", "Pci(0x1,1F)"});
  EXPECT_EQ(Strict.Exit, 1);
  EXPECT_EQ(Strict.Output, std::vector<std::string>{""});
  EXPECT_EQ(Strict.Error, "devpath: error: Pci: \"1F\" is not a number with 0x; read as 0x1 at "
                          "offset 8\n  Pci(0x1,1F)\n          ^\n");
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
                              "--clear"})
    EXPECT_NE(All.find(Command), std::string::npos) << Command;
  EXPECT_EQ(RunTool({"print", "--help"}).Exit, 0);
  ToolRun Version = RunTool({"--version"});
  EXPECT_EQ(Version.Exit, 0);
  ASSERT_EQ(Version.Lines.size(), 1u);
  EXPECT_EQ(Version.Lines[0].rfind("devpath ", 0), 0u);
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
  EXPECT_EQ(Errors.Lines,
            (std::vector<std::string>{"error: unknown keyword \"Nope(1)\" at offset 14",
                                      "error: empty node at offset 14",
                                      "error: unbalanced parentheses \"Pci(0x1F,0x2\" at offset 0",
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
  ToolRun Run = RunBatch({"print"}, {
                                        FilePath(u"caf\u00E9"), FilePath(u"a\tb\x7F"),
                                        FilePath(u"x\xD800y"),     // unpaired surrogate
                                        FilePath(u"\xD83D\xDE00"), // a pair: one character
                                    });
  EXPECT_EQ(Run.Exit, 0);
  EXPECT_EQ(Run.Lines, (std::vector<std::string>{"caf\xC3\xA9", "a\\x09b\\x7F", "x\\uD800y",
                                                 "\xF0\x9F\x98\x80"}));
  EXPECT_EQ(RunTool({"parse", "caf\xC3\xA9"}).Lines,
            std::vector<std::string>{FilePath(u"caf\u00E9")});

  ToolRun Bad = RunBatch({"parse"}, {"\xF0\x9F\x98\x80", "\xC3", "\xC0\xAF", "\xED\xA0\x80"});
  EXPECT_EQ(Bad.Exit, 1);
  ASSERT_EQ(Bad.Lines.size(), 4u);
  EXPECT_EQ(Bad.Lines[0], "error: character beyond U+FFFF at byte 0");
  for (const std::string& Line : Bad.Lines)
    EXPECT_TRUE(IsError(Line)) << Line;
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

// Each typo is read the lenient way, with a warning, by default; under --strict it is the
// item's error and no bytes.
TEST(DevpathTool, ParametersThatDoNotFitTheirFieldsWarnOrFailUnderStrict) {
  const struct {
    const char* Text;
    int Offset;
    const char* Problem;
  } Cases[] = {
      {"Pci(1F,2)", 4, "Pci: \"1F\" is not a number with 0x; read as 0x1"},
      {"Pci(0x1FF,0)", 4, "Pci: \"0x1FF\" is wider than 8 bits; read as 0xFF"},
      {"IPv4(192.168.1.300)", 5, "IPv4: \"192.168.1.300\" is not an IPv4 address; read as 0.0.0.0"},
      {"VenHw(1234-5678,00)", 6,
       "VenHw: \"1234-5678\" is not a GUID; read as 00000000-0000-0000-0000-000000000000"},
      {"Pci(0x1)", 7, "Pci: parameter 2 is missing; read as 0"},
      {"Pci(1,2,3)", 8, "Pci: \"3\" is beyond the 2 parameters Pci takes; ignored"},
      {"Ata(Primery,Master,0)", 4,
       "Ata: \"Primery\" is neither one of the field's words nor a number; read as 0x0"},
      {"HD(1,MBR,0x123456789,0x800,0x800)", 9,
       "HD: \"0x123456789\" is wider than 32 bits; read as 0x23456789"},
      {"PciRoot(0x0)/Pci(0x1,0x0)/USB(0x1,0x100)", 34,
       "USB: \"0x100\" is wider than 8 bits; read as 0x0"},
  };
  for (const auto& Case : Cases) {
    ToolRun Warned = RunTool({"parse", Case.Text});
    ToolRun Strict = RunTool({"parse", "--strict", Case.Text});
    EXPECT_EQ(Warned.Exit, 0) << Case.Text;
    EXPECT_EQ(Warned.Error, "devpath: warning: offset " + std::to_string(Case.Offset) + ": " +
                                Case.Problem + "\n")
        << Case.Text;
    ASSERT_EQ(Warned.Lines.size(), 1u) << Case.Text;
    EXPECT_FALSE(IsError(Warned.Lines[0])) << Case.Text;
    EXPECT_EQ(Strict.Exit, 1) << Case.Text;
    EXPECT_EQ(Strict.Lines, std::vector<std::string>{"error: " + std::string(Case.Problem) +
                                                     " at offset " + std::to_string(Case.Offset)})
        << Case.Text;
  }
  // The lenient bytes are the firmware's, as they were before the check.
  EXPECT_EQ(RunTool({"parse", "Pci(1F,2)"}).Lines, std::vector<std::string>{"010106000201" + End});
  ToolRun Node = RunTool({"parse-node", "--strict", "Pci(1F,2)"});
  EXPECT_EQ(Node.Exit, 1);
  EXPECT_EQ(Node.Lines, std::vector<std::string>{"error: Pci: \"1F\" is not a number with 0x; "
                                                 "read as 0x1 at offset 4"});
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
