#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>

#include "crypto/engine_factory.h"
#include "package/data_file.h"
#include "package/file_io.h"
#include "package/header_block.h"
#include "package/name_compare.h"
#include "package/payload_pass.h"
#include "tools/pack/archive.h"
#include "tools/pack/command_line.h"
#include "tools/pack/commands.h"
#include "tools/pack/entry_names.h"
#include "tools/pack/json_object.h"
#include "tools/pack/key_fingerprint.h"
#include "tools/pack/key_options.h"
#include "tools/pack/launcher_branding.h"
#include "tools/pack/launcher_key.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/packager_file.h"
#include "tools/pack/rsa_keys.h"
#include "tools/pack/text_fields.h"
#include "tools/pack/utf16.h"
#include "tools/pack/zip_input.h"

namespace {

constexpr char kHelp[] =
    "usage: tarnwick-pack inspect (--pub KEY.pub | --exe LAUNCHER.exe) [--name NAME] [--list] [--json] "
    "FILE\n\n"
    "Checks the data file FILE the way the launcher will: the header block opens with the key, names\n"
    "the data file, and the payload is intact. Prints what it holds, then \"accepted\" or \"refused\".\n\n"
    "  --pub KEY.pub      the public key (from keygen: KEY.pub.pem)\n"
    "  --exe LAUNCHER.exe or the key built into that launcher executable (also when it is signed);\n"
    "                     the name checked is then the one the launcher looks for, and its version\n"
    "                     information, icon and build settings are shown\n"
    "  --name NAME        the data file name to check against (default: FILE's own name)\n"
    "  --list             list the archive (size, time, name) and check its names and the program\n"
    "  --json             print one JSON object instead of lines (\"accepted\": true or false)\n\n"
    "It also prints the key's fingerprint, the SHA-256 that keygen printed for the pair.\n\n";

// High four bits first, so 0x4F gives "4f".
std::string Hex(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 15]);
    }
    return text;
}

// "payload length" -> "payload_length".
std::string JsonKey(std::string key) {
    std::replace(key.begin(), key.end(), ' ', '_');
    return key;
}

// What inspect found: printed as it goes, as "field: value" lines, or gathered into one JSON
// object printed at the end (--json).
class Report {
  public:
    explicit Report(bool json) : json_(json) {}

    void Field(const std::string& key, const std::string& text) {
        if (json_) {
            object_.Add(JsonKey(key), text);
        } else {
            std::printf("%s: %s\n", key.c_str(), text.c_str());
        }
    }
    void Number(const std::string& key, uint64_t number) {
        if (json_) {
            object_.Add(JsonKey(key), number);
        } else {
            std::printf("%s: %llu\n", key.c_str(), static_cast<unsigned long long>(number));
        }
    }
    // A line of text output (none when empty) with its JSON member beside it.
    template <typename Value> void Line(const std::string& text, const std::string& key, const Value& value) {
        // Text and JSON may say different things here: an empty text makes the finding JSON-only,
        // while in text mode value goes unused.
        if (json_) {
            object_.Add(JsonKey(key), value);
        } else if (!text.empty()) {
            std::printf("%s\n", text.c_str());
        }
    }
    // The verdict ends the report: "accepted" or "refused[: why]".
    int Verdict(bool accepted, const std::string& why = "") {
        if (json_) {
            object_.Add("accepted", accepted);
            if (!why.empty()) {
                object_.Add("refusal", why);
            }
            std::printf("%s\n", object_.Str().c_str());
        } else {
            std::printf("%s%s\n", accepted ? "accepted" : "refused", why.empty() ? "" : (": " + why).c_str());
        }
        return accepted ? 0 : 1;
    }
    bool Json() const { return json_; }

  private:
    bool json_;
    JsonObject object_;
};

void PrintHeader(Report& report, const PackageHeader& header) {
    report.Field("program", Utf16ToUtf8(header.program));
    report.Field("arguments", Utf16ToUtf8(header.arguments));
    report.Number("payload length", header.payloadLength);
    report.Field("payload digest", Hex(header.payloadDigest, sizeof(header.payloadDigest)));
}

// One build setting as the version information names it: "yes", "no", or "unknown" for a launcher
// built before the settings were recorded there.
std::string BuildSetting(const std::string& build, const std::string& name) {
    // The search is for the name with its value: "exit codes: on" in the build text gives "yes"
    // for "exit codes", and "command line: off" gives "no" for "command line".
    if (build.find(name + ": on") != std::string::npos) {
        return "yes";
    }
    return build.find(name + ": off") != std::string::npos ? "no" : "unknown";
}

// What Explorer shows of the launcher (its version information and icon), and how it was built.
void PrintBranding(Report& report, const std::optional<LauncherBranding>& branding) {
    if (!branding) {
        report.Field("launcher version", "none (no version information)");
        return;
    }
    report.Field("launcher version", branding->version);
    report.Field("launcher product", branding->productName);
    report.Field("launcher company", branding->company);
    report.Field("launcher description", branding->description);
    report.Field("launcher copyright", branding->copyright);
    const char* const icons[] = {"none", "the development icon", "own"};
    // The enum's number picks the text, so the array has to follow the enum's order and grow with
    // it, or the index runs past the end.
    report.Field("launcher icon", icons[static_cast<int>(branding->icon)]);
    report.Field("launcher exit codes", BuildSetting(branding->build, "exit codes"));
    report.Field("launcher command line", BuildSetting(branding->build, "command line"));
}

// The two platforms take the arguments in opposite order and report success differently. Both fill
// the caller's own tm rather than a shared one.
bool LocalTime(time_t time, tm& local) {
#ifdef _WIN32
    return localtime_s(&local, &time) == 0;
#else
    return localtime_r(&time, &local) != nullptr;
#endif
}

std::string TimeText(time_t time) {
    struct tm local = {};
    char text[32] = "-";
    // Time 0 is shown as "-", as is a time that the system cannot convert.
    if (time != 0 && LocalTime(time, local)) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    }
    return text;
}

// Lists the archive; true when the launcher would take its names and find the program in it.
bool ListArchive(Report& report, FileHandle archive, const PackageHeader& header) {
    const ZipInput input = ReadZipInput(archive, SizeOfOpenFile(archive, "the archive"), "the archive");
    std::vector<std::string> plain;
    std::vector<JsonObject> listed;
    for (const ArchiveEntry& entry : input.entries) {
        if (report.Json()) {
            JsonObject item;
            // JSON gets the stored name itself and the time as a number. The text line uses
            // Printable and local time, so that control characters in a name do not reach the
            // console.
            item.Add("name", entry.name.stored);
            item.Add("size", static_cast<uint64_t>(entry.size));
            item.Add("modified", static_cast<uint64_t>(entry.modified));
            listed.push_back(item);
        } else {
            std::printf("%12llu  %s  %s\n", static_cast<unsigned long long>(entry.size),
                        TimeText(entry.modified).c_str(), Printable(entry.name.stored).c_str());
        }
        plain.push_back(entry.name.stored);
    }
    // listed stays empty in text mode, where the entries were printed in the loop and only the
    // count is left to show.
    report.Line(std::to_string(input.entries.size()) + " entries", "entries", listed);
    if (report.Json()) {
        report.Line("", "refused", input.problems);
    } else {
        for (const std::string& problem : input.problems) {
            std::printf("refused: %s\n", problem.c_str());
        }
    }
    const std::string program = Utf16ToUtf8(header.program);
    // The program in the header must name a file entry; when it does not, the archive is refused
    // even if its names are all fine.
    const bool programFound = NamesFileEntry(plain, program);
    if (!programFound) {
        report.Line("program: " + program + " is not a file in the archive", "program found", false);
    }
    return input.problems.empty() && programFound;
}

} // namespace

int InspectCommand(const std::vector<std::string>& args) {
    const CommandLine line(args, {"pub", "exe", "name"}, {"list", "json"});
    if (line.HelpWanted()) {
        std::printf("%s%s", kHelp, kExitStatusHelp);
        return 0;
    }
    line.ThrowIfWrong();
    const std::string path = line.Positional(1, "FILE, the data file to check")[0];
    const std::optional<std::string> publicKeyPath = line.Option("pub");
    const std::optional<std::string> launcher = line.Option("exe");
    if (publicKeyPath.has_value() == launcher.has_value()) {
        throw UsageError("give exactly one of --pub and --exe");
    }
    const std::string name =
        line.Option("name").value_or(launcher ? DataFileNameForLauncher(*launcher) : FileNameOf(path));
    const std::wstring dataFileName = TextField(name, SIZE_MAX, "--name");
    const RsaPublicKey key = launcher ? LauncherPublicKey(*launcher) : LoadPublicKey(*publicKeyPath);
    if (publicKeyPath) {
        NoteOtherPublicKeyNaming(*publicKeyPath);
    }

    uint64_t fileSize = 0;
    const PackagerFile file = OpenRegularFile(path, fileSize);
    Report report(line.Flag("json"));
    report.Field("key fingerprint", KeyFingerprint(key));
    if (launcher) {
        PrintBranding(report, ReadLauncherBranding(*launcher));
    }
    uint8_t headerBlock[DataFile::kHeaderBlockSize];
    if (!ReadExact(file.get(), headerBlock, sizeof(headerBlock))) {
        return report.Verdict(false, "shorter than a header block");
    }

    // The launcher's own opening, run once: its refusal names the reason. A block made for another
    // name is still opened whole, so that its fields and payload can be shown.
    const EngineFactory factory;
    PackageHeader header;
    std::wstring storedName;
    HeaderBlockRefusal refusal = HeaderBlockRefusal::kNone;
    std::shared_ptr<AES_DRBG> generator =
        OpenHeaderBlockFields(headerBlock, key, &factory, header, storedName, refusal);
    if (!generator) {
        return report.Verdict(false, HeaderBlockRefusalText(refusal));
    }
    PrintHeader(report, header);
    const bool nameMatches = DataFileNamesMatch(storedName, dataFileName);
    if (!nameMatches) {
        report.Line("stored name: " + Utf16ToUtf8(storedName) + " (does not match " + name + ")",
                    "stored name", Utf16ToUtf8(storedName));
        report.Line("", "name matches", false);
    } else {
        report.Line("stored name: matches " + name, "stored name", name);
        report.Line("", "name matches", true);
    }

    const PackagerFile plain = line.Flag("list") ? NamelessTemporaryFile() : PackagerFile();
    const bool payloadIntact = RunPayloadPass(&factory, header, generator, file.get(), plain.get());
    report.Line(std::string("payload: ") + (payloadIntact ? "intact" : "damaged or truncated"),
                "payload intact", payloadIntact);
    bool archiveTaken = true;
    if (payloadIntact && plain.valid()) {
        archiveTaken = ListArchive(report, plain.get(), header);
    }
    const bool accepted = nameMatches && payloadIntact && !header.program.empty() && archiveTaken;
    if (header.program.empty()) {
        report.Line("program: empty, which the launcher refuses", "program empty", true);
    }
    return report.Verdict(accepted);
}
