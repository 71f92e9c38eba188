#pragma once

// A small version-8 place: two folders of one name at one level (the second
// with a sub-folder), a top-level folder whose name holds double quotes, one
// whose name looks like formula text, and pages for filing.
inline const char* const kTreePlace = R"(place tree8
  version 8
form Page
folder Projects
  label projects
folder Garden
  label garden1
  parent projects
folder Garden
  label garden2
  parent projects
folder Beds
  label beds
  parent garden2
folder "Say \"Hi\""
  label quoted
folder Events
  label events
folder Index
  system h_Index
  style h_Index
page loose
  form Page
  title "Not filed yet"
page second
  form Page
  title "Another one"
page top
  form Page
  folder projects
  title "Plans"
page reply
  form Page
  parent top
  title "Re: Plans"
)";

// Folder indexes in kTreePlace.
enum TreeFolder : unsigned {
    kProjects = 0,
    kGarden1 = 1,
    kGarden2 = 2,
    kBeds = 3,
    kQuoted = 4,
    kEvents = 5,
};
