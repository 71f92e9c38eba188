#pragma once

#include <cstdint>
#include <string_view>

// The @functions the engine knows, by name (compared without regard to case)
// with their argument counts. A name that is not here does not compile.
//
// `@IsMainTopic`, `@IsResponse`, `@IsResponseToResponse` and
// `@FetchVzInternalPages` are the driver's own keywords, which it removes from
// filter texts before they reach us; they are deliberately absent, so that a
// leftover one fails to compile instead of selecting something.
enum class QzFormulaFunctionId : std::uint8_t {
    Abs,
    Adjust,
    All,
    AllDescendants,
    Author,
    Begins,
    Contains,
    Created,
    Date,
    Day,
    DbName,
    DbTitle,
    DocumentUniqueID,
    Elements,
    Ends,
    Explode,
    Failure,
    False,
    GetField,
    Hour,
    If,
    Implode,
    Integer,
    IsAvailable,
    IsMember,
    IsNotMember,
    IsNumber,
    IsResponseDoc,
    IsText,
    IsTime,
    IsUnavailable,
    Left,
    Length,
    LowerCase,
    Max,
    Member,
    Middle,
    Min,
    Minute,
    Modified,
    Month,
    No,
    NoteID,
    Now,
    ProperCase,
    Replace,
    ReplaceSubstring,
    Right,
    Round,
    Second,
    SetField,
    Subset,
    Success,
    Sum,
    Text,
    TextToNumber,
    TextToTime,
    Today,
    Trim,
    True,
    Unique,
    UpperCase,
    UserName,
    Weekday,
    Word,
    Year,
    Yes,
};

struct QzFormulaFunctionInfo {
    const char* name; // as written in messages, without "@"
    QzFormulaFunctionId id;
    std::uint8_t minArgs;
    std::uint8_t maxArgs;   // kAnyCount: no upper bound
    bool fieldNameArgument; // the one argument is a field name, not evaluated

    static constexpr std::uint8_t kAnyCount = 255;
};

// The function of that name (without "@"), or nullptr when there is none.
const QzFormulaFunctionInfo* QzFindFormulaFunction(std::string_view name);

// True when `count` arguments are allowed (also checks @If's odd count and
// @Date's 1, 3 or 6).
bool QzFormulaArgumentCountFits(const QzFormulaFunctionInfo& info, std::size_t count);
