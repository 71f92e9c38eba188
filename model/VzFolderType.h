#pragma once

// The kind of a folder, from the style of its folder document. Unknown styles
// and the access-control pseudo-folder are standard lists.
enum VzFolderType : int {
    VZ_FOLDER_STANDARD_LIST = 1,
    VZ_FOLDER_HEAD_OR_SLIDE_3 = 3, // also the members and tailoring folders
    VZ_FOLDER_HEAD_OR_SLIDE_4 = 4,
    VZ_FOLDER_RESPONSE_LIST = 5, // also the discussion folder
    VZ_FOLDER_ORDERED_LIST = 7,
    VZ_FOLDER_CALENDAR = 8,
    VZ_FOLDER_TASK = 9,
    VZ_FOLDER_INDEX = 10,
};
