// The JSON Schema of the settings: a caption for every key, and each key's
// type and limits as the field table has them.
#include "image/FieldCaptions.h"
#include "image/SettingsFields.h"
#include "image/SettingsSchema.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace kavel {
namespace {

// For every registry field, the caption must be non-empty and free of a leftover '%' placeholder.
// It must contain no raw control-name fragment and be unique across all fields. An unknown name
// gets an empty caption.
TEST(FieldCaptions, EverySettingHasACaptionOfItsOwn) {
    QSet<QString> seen;
    for (const FieldInfo& f : SettingsFields()) {
        const QString caption = FieldCaption(f.name);
        EXPECT_FALSE(caption.isEmpty()) << f.name.toStdString();
        // A number left out or a switch left as its control name would make
        // two keys read alike, or show the name instead of words.
        EXPECT_FALSE(caption.contains(QLatin1Char('%'))) << caption.toStdString();
        // These are pieces of control names. A caption that contains one shows the name instead of
        // words, for example "Выход 3" written as Out3.
        for (const char* raw : {"Outp", "Out1", "Rele", "Inp", "Link"})
            EXPECT_FALSE(caption.contains(QLatin1String(raw))) << caption.toStdString();
        // The caption is checked against those already seen before it is added, so the second of
        // two equal captions is the one reported.
        EXPECT_FALSE(seen.contains(caption)) << "twice: " << caption.toStdString();
        seen.insert(caption);
    }
    EXPECT_TRUE(FieldCaption(QStringLiteral("noSuchControl")).isEmpty());
}

// Each caption names where the control sits, group first and control last, joined by ": ".
TEST(FieldCaptions, SayWhereTheControlSits) {
    const std::pair<const char*, const char*> cases[] = {
        {"ePIN", "Параметры GSM соединения: Установка PIN кода"},
        {"cbSMSEnInp7Link3", "Соединение 3: SMS: вход 7"},
        {"cbRele2DoWhenInp4Off", "Вход 4: При переходе в неактивное состояние: Реле2"},
        {"rbOut3Level", "Выход 3: Тип коммутации: Уровень"},
        {"eRele1Name", "Реле 1: Название выхода"},
        {"tbLowBorderInp10", "Вход 10: Нижняя граница"},
        {"cbOutp1DoWhenSecOn", "Режимы работы: При переходе в режим ОХРАНА: Выход1"},
    };
    for (const auto& [name, caption] : cases)
        EXPECT_EQ(FieldCaption(QString::fromLatin1(name)), QString::fromUtf8(caption));
}

// The schema's root must be an object that refuses keys it does not list, with exactly one
// property for each registry field. Each property must carry the field table's type and limits.
TEST(SettingsSchema, EveryKeyWithItsTypeAndLimits) {
    const QJsonObject schema = QJsonDocument::fromJson(SettingsJsonSchema()).object();
    EXPECT_EQ(schema[QStringLiteral("type")].toString(), QStringLiteral("object"));
    // The default of true makes a missing additionalProperties count as a failure.
    EXPECT_FALSE(schema[QStringLiteral("additionalProperties")].toBool(true));
    const QJsonObject properties = schema[QStringLiteral("properties")].toObject();
    ASSERT_EQ(properties.size(), static_cast<qsizetype>(SettingsFields().size()));
    for (const FieldInfo& f : SettingsFields()) {
        SCOPED_TRACE(f.name.toStdString());
        const QJsonObject p = properties[f.name].toObject();
        // The description may go on after the caption, for example to list a choice's entries.
        EXPECT_TRUE(p[QStringLiteral("description")].toString().startsWith(FieldCaption(f.name)));
        const QString type = p[QStringLiteral("type")].toString();
        switch (f.kind) {
        case FieldKind::Flag:
            EXPECT_EQ(type, QStringLiteral("boolean"));
            break;
        case FieldKind::Choice: {
            EXPECT_EQ(type, QStringLiteral("integer"));
            const QJsonArray values = p[QStringLiteral("enum")].toArray();
            // A choice of n entries takes n + 1 values, from -1 for "no selection" up to n - 1.
            ASSERT_EQ(values.size(), f.items.size() + 1);
            EXPECT_EQ(values.first().toInt(), -1);
            EXPECT_EQ(values.last().toInt(), f.items.size() - 1);
            // Each entry's text is named beside its index.
            for (const QString& item : f.items)
                EXPECT_TRUE(p[QStringLiteral("description")].toString().contains(item));
            break;
        }
        case FieldKind::Number:
        case FieldKind::Word:
            EXPECT_EQ(type, QStringLiteral("integer"));
            // The default of -1 makes an absent minimum fail rather than read as 0.
            EXPECT_EQ(p[QStringLiteral("minimum")].toInt(-1), 0);
            EXPECT_EQ(p[QStringLiteral("maximum")].toInt(), f.max);
            break;
        case FieldKind::Text:
        case FieldKind::Time:
            EXPECT_EQ(type, QStringLiteral("string"));
            // maxLength is checked only where the field table gives one. A pattern is required for
            // every text and time field.
            if (f.maxLength > 0) {
                EXPECT_EQ(p[QStringLiteral("maxLength")].toInt(), f.maxLength);
            }
            EXPECT_FALSE(p[QStringLiteral("pattern")].toString().isEmpty());
            break;
        }
    }
}

} // namespace
} // namespace kavel
