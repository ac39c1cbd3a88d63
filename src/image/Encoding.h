#pragma once
// Text and number conversions shared by the image sections and the pages:
// single-byte code page 1251, and the decimal conversion of numeric edits.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kavel {

// True when every character of the text has a byte in code page 1251. The
// pages refuse other characters while typing; BuildImage refuses them too.
bool IsCp1251Text(const QString& text);
// Why such a text is refused, after the words that name it ("Текст '…' поля
// ePIN ...", "Имя файла …").
inline constexpr char kNotInCp1251[] = "содержит символ, которого нет в кодовой странице 1251";

// The text in code page 1251. A character without a byte there becomes '?'
// and *ok (when given) is set to false.
QByteArray ToCp1251(const QString& text, bool* ok = nullptr);
QString FromCp1251(const char* data, int size);

// Decimal integer as the numeric edits take it: leading blanks, an optional
// sign, then digits only, within the 32-bit range. False for anything else.
bool ParseInteger(const QString& text, int* value);

// The conversion error shown for a text that is not a number.
QString NotIntegerMessage(const QString& text);

// User input quoted in a message, cut to a length a message can carry (a
// pasted megabyte must not become a megabyte of error text), its control
// characters escaped as EscapeControls does.
QString QuoteInput(const QString& text);

// Text from a file or the controller as a terminal may show it: control
// characters (C0, DEL, C1) become escapes ("\n", "\r", "\t", "\e", "\a",
// "\x01", "\u0085"), so a name cannot move the cursor, ring the bell or
// retitle the terminal. Everything else stays as it is.
QString EscapeControls(const QString& text);
// True when the text holds such a character.
bool HasControls(const QString& text);

} // namespace kavel
