/*
 * Turns the settings catalogue into the words the window shows: where a setting sits (page, page
 * title, caption with its group) and how one of its values reads. All lookups go through FindField
 * by control name and yield empty strings for an unknown name; page titles are gathered once into
 * a table on first use.
 */
#include "FieldCaptions.h"

#include <QHash>

namespace kavel {

FieldPlace PlaceOfField(const QString& name) {
    const FieldInfo* f = FindField(name);
    if (!f)
        return {};
    // A caption with a group reads "group: caption"; with an empty group the caption stands alone.
    return {f->page, f->pageTitle,
            f->group.isEmpty() ? f->caption : QStringLiteral("%1: %2").arg(f->group, f->caption)};
}

QString FieldCaption(const QString& name) {
    const FieldPlace place = PlaceOfField(name);
    // An empty caption, which includes any unknown name, gives an empty result rather than a bare
    // page title.
    return place.caption.isEmpty() ? QString()
                                   : QStringLiteral("%1: %2").arg(place.pageTitle, place.caption);
}

QString CaptionOf(const QString& name) {
    const FieldInfo* f = FindField(name);
    return f ? f->caption : QString();
}

QString GroupOf(const QString& name) {
    const FieldInfo* f = FindField(name);
    return f ? f->group : QString();
}

QString LabelOf(const QString& name) {
    const FieldInfo* f = FindField(name);
    return f ? f->label : QString();
}

QString PageTitleOf(const QString& page) {
    // Built on the first call and kept; insert replaces, so a page listed by several fields keeps
    // the title of its last one.
    static const QHash<QString, QString> titles = [] {
        QHash<QString, QString> h;
        for (const FieldInfo& f : SettingsFields())
            h.insert(f.page, f.pageTitle);
        return h;
    }();
    return titles.value(page);
}

QString DisplayValue(const FieldInfo& field, const QVariant& value) {
    switch (field.kind) {
    case FieldKind::Flag:
        return value.toBool() ? QStringLiteral("да") : QStringLiteral("нет");
    case FieldKind::Choice: {
        const int index = value.toInt();
        // A negative index (-1 for none) or one past the list shows kNoEntryText.
        return index >= 0 && index < field.items.size() ? field.items[index] : kNoEntryText;
    }
    case FieldKind::Word:
        return QString::number(value.toInt());
    case FieldKind::Number:
    case FieldKind::Text:
    case FieldKind::Time: {
        const QString text = value.toString();
        return text.isEmpty() ? kEmptyText : text;
    }
    }
    // Reached only for a kind value outside the enumerators handled above.
    return value.toString();
}

} // namespace kavel
