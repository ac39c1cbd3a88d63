#pragma once
// The options of the command line: every command's, each named once; a
// command lists the ones it takes (Cli.cpp's table of commands).

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>

namespace kavel::cli {

struct OptionSpec {
    const char* name; // the long name, as commands list it
    QStringList names;
    const char* valueName; // nullptr: a switch
    QString description;
};

inline constexpr std::size_t kOptionCount = 25;
const std::array<OptionSpec, kOptionCount>& Options();

} // namespace kavel::cli
