// The options kavelctl takes, each once, with its help text.
#include "CliOptions.h"

#include "monitor/Monitor.h"

namespace kavel::cli {

// Returns the table of every option kavelctl knows, 25 entries matching kOptionCount, and each
// long name appears once. The name field is what a command lists. The names field holds the
// spellings accepted on the line, so output answers to "o" and "output" and help answers to "h"
// and "help". An entry whose valueName is nullptr is a switch that takes no value. Any other entry
// takes one value, shown in help under that placeholder, such as FILE or N.
const std::array<OptionSpec, kOptionCount>& Options() {
    // The table is a function-local static, built on the first call; since C++11 that
    // initialization runs once even if threads race to it. The count text is formatted then with
    // kStatusTickMs, which is why monitor/Monitor.h is included. Adding an option means raising
    // kOptionCount too. With fewer initializers than the size, the remaining elements are
    // value-initialized, with a nullptr name and no spellings. With more, the code does not
    // compile.
    static const std::array<OptionSpec, kOptionCount> options{{
        {"port", {QStringLiteral("port")}, "PORT", "Serial port name, a device path, or \"demo\"."},
        {"image-key",
         {QStringLiteral("image-key")},
         "KEY",
         "Image key of project files, 0-255, decimal or 0x hex (default: the setting "
         "project/imageKey, else 0x5A)."},
        {"output",
         {QStringLiteral("o"), QStringLiteral("output")},
         "FILE",
         "File to write; for export, - is standard output."},
        {"base",
         {QStringLiteral("base")},
         "FILE",
         "Project whose settings the JSON changes (default: the default configuration)."},
        {"voice",
         {QStringLiteral("voice")},
         "FILE",
         "Voice table, UTF-8 text, 40 lines, line i the file of event i: for write, the table "
         "to write (default: keep the controller's); for report, the table to show; for diff, "
         "the project file's table, compared with the controller's."},
        {"voice-out",
         {QStringLiteral("voice-out")},
         "FILE",
         "Also save the controller's voice table as such a text."},
        {"count",
         {QStringLiteral("count")},
         "N",
         QStringLiteral("How many status replies to print, one every %1 ms (default 1).")
             .arg(kStatusTickMs)},
        {"json",
         {QStringLiteral("json")},
         nullptr,
         "Print JSON: status, each reply as one object; ports, diff and archive ls, one array of "
         "objects."},
        {"long",
         {QStringLiteral("long")},
         nullptr,
         "ports: each port with its adapter's description, maker, USB ids and serial number."},
        {"project",
         {QStringLiteral("project")},
         "FILE",
         "Project file whose fob rows follow the controller: the learned fob's name goes into "
         "its row, an erase clears them."},
        {"info",
         {QStringLiteral("info")},
         nullptr,
         "Check the firmware file and describe it; nothing is sent."},
        {"resume",
         {QStringLiteral("resume")},
         nullptr,
         "Go on with an update of this file that was cut off (cable, cancel, power), from the "
         "first page not yet read back; without one, says there is nothing to resume."},
        {"verify",
         {QStringLiteral("verify")},
         nullptr,
         "After the write, read the configuration back and compare it with what was written; "
         "a value the controller did not keep fails the write, naming the setting."},
        {"show-secrets",
         {QStringLiteral("show-secrets")},
         nullptr,
         "Show the PIN, the passwords and whole key codes in the report (hidden by default)."},
        {"archive",
         {QStringLiteral("archive")},
         "LOCATION",
         "The archive of configurations: a SQLite file, or "
         "postgresql://USER@HOST/DB?passfile=FILE for one a team shares (default: "
         "$KAVEL_ARCHIVE, else archive.sqlite in the program's data folder). Every read from "
         "the controller and every write to it is kept there."},
        {"no-archive",
         {QStringLiteral("no-archive")},
         nullptr,
         "Keep nothing in the archive during this run."},
        {"no-backup",
         {QStringLiteral("no-backup")},
         nullptr,
         "Do not read and archive the controller's configuration before writing to it (write, "
         "firmware, archive restore)."},
        {"other-device",
         {QStringLiteral("other-device")},
         nullptr,
         "Write to a controller other than the one the configuration came from (write: a "
         "project read from another controller; archive restore: another controller's entry)."},
        {"limit", {QStringLiteral("limit")}, "N", "archive ls: at most N entries, the newest."},
        {"serial",
         {QStringLiteral("serial")},
         "N",
         "archive ls: only this controller's entries; archive import: the controller the "
         "project belongs to."},
        {"search",
         {QStringLiteral("search")},
         "TEXT",
         "archive ls: entries found by a day (2024-05-31 or 31.05.2024), a serial, a telephone "
         "number, or the start of an input's, key's, fob's or project file's name."},
        {"yes",
         {QStringLiteral("yes")},
         nullptr,
         "Answer yes to the operation's question (fs format: all files are lost; fob erase: "
         "every fob is forgotten)."},
        {"verbose",
         {QStringLiteral("verbose")},
         nullptr,
         "Also print the status log lines on stderr."},
        {"help",
         {QStringLiteral("h"), QStringLiteral("help")},
         nullptr,
         "Show this help; after a command, the command's help."},
        {"version", {QStringLiteral("version")}, nullptr, "Show the program's version."},
    }};
    // Every caller gets a reference to the same static array, which lives until the program ends,
    // so nothing is copied per call.
    return options;
}

} // namespace kavel::cli
