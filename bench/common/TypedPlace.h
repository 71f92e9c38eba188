#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "QzPlaceBuilder.h"

// One field of the benchmarks' form "Typed": its column label, field type and item.
struct TypedColumn {
    const char* label;
    const char* type;
    const char* item;
};

inline constexpr TypedColumn kTypedColumns[] = {{"Title", "h_Subject", "h_Name"},
                                                {"Amount", "h_Number", "c_Amount"},
                                                {"When", "h_DateControl", "c_When"},
                                                {"Owner", "h_TextInput", "c_Owner"},
                                                {"Notes", "h_TextArea", "c_Notes"}};

// A version-7 place of `pages` pages of the form "Typed", all reached through
// the index folder, which selects by form alone, so the pages need no folder
// membership (which the builder writes one by one). `fill` gives page i its
// title and field values.
inline QzPlaceDescription
DescribeTypedPlace(std::size_t pages, const char* title,
                   const std::function<void(std::size_t, QzPageDescription&)>& fill) {
    QzPlaceDescription place;
    place.at.file = "(bench)";
    place.name = "bench" + std::to_string(pages);
    place.version = 7;
    QzDatabaseDescription db;
    db.at = place.at;
    db.file = "main.qdb";
    db.title = title;
    QzFormDescription form;
    form.at = place.at;
    form.name = "Typed";
    for (const TypedColumn& column : kTypedColumns) {
        QzFieldDescription field;
        field.name = column.label;
        field.type = column.type;
        field.systemName = column.item;
        form.fields.push_back(field);
    }
    db.forms.push_back(form);
    QzFolderDescription folder;
    folder.at = place.at;
    folder.name = "Index";
    folder.systemName = "h_Index";
    folder.style = "h_Index";
    db.folders.push_back(folder);
    db.pages.reserve(pages);
    for (std::size_t i = 0; i < pages; ++i) {
        QzPageDescription page;
        page.at = place.at;
        page.label = "p" + std::to_string(i);
        page.form = "Typed";
        fill(i, page);
        db.pages.push_back(std::move(page));
    }
    place.databases.push_back(std::move(db));
    return place;
}
