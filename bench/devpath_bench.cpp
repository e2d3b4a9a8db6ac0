// SPDX-License-Identifier: MIT
// Parse and print throughput of the node tables, per node family, over a
// corpus of realistic nodes; and whole-path print and parse at 10, 100 and
// 1,000 nodes, to show the per-node cost stays flat as paths grow.
#include "base/firmware.h"
#include "base/memory.h"
#include "devpath/device_path.h"
#include "devpath/path.h"
#include "platform/hosted_firmware.h"
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Times the parsing and printing of single nodes from a fixed table of texts, then of whole paths
// and single large nodes of growing size. During static initialisation one parse and one print
// benchmark are registered for each family, each holding a pointer into the table; the macros
// register the rest. Each benchmark starts the hosted firmware first, prepares its input outside
// the timed loop and frees its results inside it, so allocation and release are part of the
// measured time. Items are nodes or slots, which makes rates comparable between sizes.
struct Family {
  const char* Name;
  std::vector<std::u16string> Nodes;
};

// Registered benchmarks keep pointers to these elements, so the table is a function-local static:
// built on first use and left in place until exit. Each text needs an opening parenthesis and must
// end with the closing one, because Split cuts by position without checking.
const std::vector<Family>& Corpus() {
  static const std::vector<Family> Families = {
      {"hardware",
       {u"Pci(0x1F,0x2)", u"PcCard(0x1)", u"MemoryMapped(0xB,0x1000,0x1FFF)", u"Ctrl(0x0)",
        u"BMC(0x1,0x3F8)"}},
      {"acpi",
       {u"PciRoot(0x0)", u"PcieRoot(0x1)", u"Acpi(PNP0C09,0x1)",
        u"AcpiEx(PNP0A03,PNP0A08,0x7,a,b,c)", u"AcpiAdr(0x80010100,0x80010200)"}},
      {"vendor",
       {u"VenHw(E0C14753-F9BE-11D2-9A0C-0090273FC14D,0102AB)", u"VenUtf8()",
        u"VenMsg(DFA66065-B419-11D3-9A2D-0090273FC14D)", u"UartFlowCtrl(XonXoff)",
        u"SAS(0x1234,0x0,0x0,SATA,External,Direct,0x3,0x0)"}},
      {"storage",
       {u"Sata(0x0,0xFFFF,0x0)", u"NVMe(0x1,01-02-03-04-05-06-07-08)", u"Scsi(0x0,0x1)",
        u"Ata(Primary,Master,0x0)", u"SasEx(0x5000000000000001,0x0,0x0,SATA,External,Expanded,0x3)",
        u"UFS(0x1,0x2)", u"eMMC(0x0)"}},
      {"usb",
       {u"USB(0x1,0x0)", u"UsbClass(0x46D,0xC52B,0x3,0x1,0x2)",
        u"UsbMassStorage(0x781,0x5567,0x6,0x50)", u"UsbWwid(0x781,0x5567,0x0,\"4C530001\")"}},
      {"uart", {u"Uart(115200,8,N,1)", u"Uart(9600,7,E,2)"}},
      {"network",
       {u"MAC(525400123456,0x1)",
        u"IPv4(192.168.0.1,TCP,Static,192.168.0.2,192.168.0.254,255.255.255.0)",
        u"IPv6(2001:db8::1,UDP,StatelessAutoConfigure,2001:db8::2,0x40,fe80::1)", u"Vlan(16)",
        u"iSCSI(iqn.2004-01.com.example:disk,0x1,0x0,None,None,None,TCP)",
        u"Dns(192.168.0.53,192.168.0.54)", u"Uri(http://boot.example/efi/grubx64.efi)"}},
      {"wireless",
       {u"Bluetooth(001122334455)", u"Wi-Fi(home-network)", u"BluetoothLE(001122334455,0x01)"}},
      {"media",
       {u"HD(1,GPT,12345678-1234-1234-1234-123456789012,0x800,0x100000)", u"CDROM(0x1,0x10,0x20)",
        u"Fv(7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1)",
        u"FvFile(462CAA21-7614-4503-836E-8AB6F4662331)", u"Offset(0x10,0x20)",
        u"VirtualDisk(0x1000,0x2000,0)"}},
      {"bbs", {u"BBS(HD,boot,0x0)", u"BBS(Network,pxe,0x1)"}},
  };
  return Families;
}

// Keeping the looked-up parser beside its text leaves the keyword search out of ParseFamily's
// timed loop.
struct ParsedNode {
  NodeParser Parser;
  std::u16string Params;
};

// A null result means that no printer matches the type and subtype. PrintFamily rules this out for
// each node before timing, so its loop calls the result directly.
NodePrinter FindPrinter(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return FindNodePrinter(Node->Type, Node->SubType);
}

std::vector<ParsedNode> Split(const Family& F) {
  std::vector<ParsedNode> Out;
  for (const std::u16string& Text : F.Nodes) {
    size_t Open = Text.find(u'(');
    // The keyword's length is passed because the text runs on past it. For Pci(0x1F,0x2), 13
    // characters with Open at 3, the substring starts at 4 and takes 13 - 3 - 2 = 8 characters:
    // 0x1F,0x2. VenUtf8() gives an empty string.
    Out.push_back(
        {FindNodeParser(Text.c_str(), Open), Text.substr(Open + 1, Text.size() - Open - 2)});
  }
  return Out;
}

void ParseFamily(benchmark::State& State, const Family* F) {
  // The benchmark library may call this function several times while it settles on an iteration
  // count, so the setup above the loop has to be repeatable.
  StartHostedFirmware(LibraryEntry);
  std::vector<ParsedNode> Nodes = Split(*F);
  // Checked once here, so the timed loop can call through the pointer without a test.
  for (const ParsedNode& N : Nodes)
    if (N.Parser == nullptr) return State.SkipWithError("a corpus keyword has no row");
  CHAR16 Scratch[512];
  for (auto _ : State) {
    for (const ParsedNode& N : Nodes) {
      // Each call gets a fresh copy, so whatever a parser writes into its text cannot reach the
      // next round. The + 1 takes in the terminator, which limits a parameter text to 511
      // characters in Scratch. The copy is timed with the parse.
      std::memcpy(Scratch, N.Params.c_str(), (N.Params.size() + 1) * 2);
      EFI_DEVICE_PATH_PROTOCOL* Node = N.Parser(Scratch);
      benchmark::DoNotOptimize(Node);
      // A refused text would be counted as a parse without the work of one.
      if (Node == nullptr) return State.SkipWithError("a corpus node did not parse");
      PoolFree(Node);
    }
  }
  State.SetItemsProcessed(State.iterations() * Nodes.size());
}

void PrintFamily(benchmark::State& State, const Family* F) {
  StartHostedFirmware(LibraryEntry);
  std::vector<EFI_DEVICE_PATH_PROTOCOL*> Nodes;
  CHAR16 Scratch[512];
  for (const ParsedNode& N : Split(*F)) {
    std::memcpy(Scratch, N.Params.c_str(), (N.Params.size() + 1) * 2);
    EFI_DEVICE_PATH_PROTOCOL* Node = N.Parser != nullptr ? N.Parser(Scratch) : nullptr;
    // The node joins the list before the checks below, so a node that parsed but has no printer is
    // freed with the others on the error path.
    if (Node != nullptr) Nodes.push_back(Node);
    if (Node == nullptr || FindPrinter(Node) == nullptr) {
      for (EFI_DEVICE_PATH_PROTOCOL* Built : Nodes)
        PoolFree(Built);
      return State.SkipWithError("a corpus node did not parse or has no printer");
    }
  }
  for (auto _ : State) {
    for (EFI_DEVICE_PATH_PROTOCOL* Node : Nodes) {
      // Each node starts from an empty buffer, so no print profits from room that an earlier one
      // allocated. The printer lookup is timed here, unlike the parser lookup in ParseFamily.
      TextBuffer Buffer = {};
      FindPrinter(Node)(&Buffer, Node, FALSE, FALSE);
      benchmark::DoNotOptimize(Buffer.Text);
      PoolFree(Buffer.Text);
    }
  }
  State.SetItemsProcessed(State.iterations() * Nodes.size());
  // The same nodes serve every iteration, so they can be released only after the loop.
  for (EFI_DEVICE_PATH_PROTOCOL* Node : Nodes)
    PoolFree(Node);
}

// A realistic path of N nodes: a boot disk path, its middle repeated.
std::u16string PathOfNodes(size_t N) {
  static const std::u16string Middle[] = {u"Pci(0x1C,0x4)",
                                          u"Pci(0x0,0x0)",
                                          u"USB(0x1,0x0)",
                                          u"Sata(0x0,0xFFFF,0x0)",
                                          u"NVMe(0x1,01-02-03-04-05-06-07-08)",
                                          u"MAC(525400123456,0x1)",
                                          u"VenUtf8()",
                                          u"Scsi(0x0,0x1)"};
  std::u16string Text = u"PciRoot(0x0)";
  for (size_t I = 1; I + 1 < N; ++I)
    Text += u"/" + Middle[I % 8];
  Text += u"/HD(1,GPT,12345678-1234-1234-1234-123456789012,0x800,0x100000)";
  return Text;
}

void ParsePath(benchmark::State& State) {
  StartHostedFirmware(LibraryEntry);
  const size_t N = static_cast<size_t>(State.range(0));
  std::u16string Text = PathOfNodes(N);
  for (auto _ : State) {
    ParsedPath Parsed = TextToDevicePath(Text.c_str());
    if (Parsed.Path == nullptr) State.SkipWithError("the path did not parse");
    benchmark::DoNotOptimize(Parsed.Path);
    PoolFree(Parsed.Path);
  }
  State.SetItemsProcessed(State.iterations() * N);
}

void PrintPath(benchmark::State& State) {
  StartHostedFirmware(LibraryEntry);
  const size_t N = static_cast<size_t>(State.range(0));
  // Parsing happens once, outside the loop, so only printing is timed; the size found by the parse
  // goes along with the path on each print.
  ParsedPath Parsed = TextToDevicePath(PathOfNodes(N).c_str());
  for (auto _ : State) {
    PrintedPath Printed = DevicePathToText(Parsed.Path, Parsed.Size, FALSE, FALSE);
    if (Printed.Text == nullptr) State.SkipWithError("the path did not print");
    benchmark::DoNotOptimize(Printed.Text);
    PoolFree(Printed.Text);
  }
  State.SetItemsProcessed(State.iterations() * N);
  PoolFree(Parsed.Path);
}

BENCHMARK(ParsePath)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(PrintPath)->Arg(10)->Arg(100)->Arg(1000);

// One node of N slots: a DNS node of N IPv6 addresses (4,095 fill a node), or a file path
// of N characters (32,000 nearly fill one). Items are slots, so a flat rate means a print
// whose time is linear in the node's length.
std::vector<UINT8> LargeNode(bool Dns, size_t N) {
  // The four header bytes are type, subtype and a 16-bit length, which stays zero until the body
  // is complete.
  std::vector<UINT8> Node = {Dns ? UINT8(0x03) : UINT8(0x04), Dns ? UINT8(0x1F) : UINT8(0x04), 0,
                             0};
  if (Dns) {
    Node.push_back(1); // IPv6
    // The I / 16 term adds the address's index. Without it the bytes would repeat after 16
    // addresses; with it address 1 starts with 592 + 1 = 593, cut to 0x51, and the pattern repeats
    // only after 256.
    for (size_t I = 0; I < 16 * N; ++I)
      Node.push_back(static_cast<UINT8>(I * 37 + I / 16));
  } else {
    for (size_t I = 0; I < N; ++I) {
      // Every tenth character is a backslash, so the text looks like a path with components of
      // nine letters. The zero byte that follows completes a little-endian 16-bit character.
      Node.push_back(static_cast<UINT8>(I % 10 == 9 ? '\\' : 'a' + I % 26));
      Node.push_back(0);
    }
    // Two zero bytes form the terminator, which N does not count.
    Node.push_back(0);
    Node.push_back(0);
  }
  // The length covers the header too and is stored low byte first. Sixteen addresses give 4 + 1 +
  // 256 = 261 bytes, 0x105, stored as 05 01.
  Node[2] = static_cast<UINT8>(Node.size());
  Node[3] = static_cast<UINT8>(Node.size() >> 8);
  return Node;
}

void PrintLargeNode(benchmark::State& State, bool Dns) {
  StartHostedFirmware(LibraryEntry);
  const size_t N = static_cast<size_t>(State.range(0));
  const std::vector<UINT8> Node = LargeNode(Dns, N);
  // The length field has 16 bits, so a larger node would carry a wrapped length. 4,095 addresses
  // make 65,525 bytes and still fit; 4,096 would make 65,541.
  if (Node.size() > 0xFFFF) return State.SkipWithError("more slots than a node holds");
  for (auto _ : State) {
    PrintedPath Printed = DeviceNodeToText(Node.data(), Node.size(), FALSE, FALSE);
    if (Printed.Text == nullptr) return State.SkipWithError("the node did not print");
    benchmark::DoNotOptimize(Printed.Text);
    PoolFree(Printed.Text);
  }
  State.SetItemsProcessed(State.iterations() * N);
}
BENCHMARK_CAPTURE(PrintLargeNode, Dns, true)->Arg(16)->Arg(256)->Arg(4095);
BENCHMARK_CAPTURE(PrintLargeNode, FilePath, false)->Arg(64)->Arg(1024)->Arg(32000);

int RegisterFamilies() {
  for (const Family& F : Corpus()) {
    benchmark::RegisterBenchmark((std::string("ParseNode/") + F.Name).c_str(), ParseFamily, &F);
    benchmark::RegisterBenchmark((std::string("PrintNode/") + F.Name).c_str(), PrintFamily, &F);
  }
  return 0;
}
// The initialiser exists for its side effect: it runs before main, so the families are registered
// by the time the benchmarks are started.
const int Registered = RegisterFamilies();

} // namespace

BENCHMARK_MAIN();
