#pragma once

// The place the select tests share: a form with a text, a number, a date and
// a rich-text field, ordinary pages with responses, and a response-list
// folder whose tables carry the page key column.
inline const char* const kSelectPlace = R"(place alpha
  version 7
form "Page"
form "Minutes"
  field Title h_Subject
  field Status h_TextInput
  field Duration h_Number
  field "Meeting Date" h_DateControl
  field "Start Time" h_TimeControl
  field Body h_RichText
  field Notes h_RichText
  field "Show Attachments" h_Attachments
folder Documents
folder Discussion
  system h_Discussion
  style 5
view MyView
  select "SELECT h_Type = \"0\""
  column h_Name ascending
page m1
  form Minutes
  folder Documents
  title "Kick-off"
  created "2004-03-01 09:00:00"
  field Title "Kick-off"
  field Status open
  field Duration 90
  field "Meeting Date" 2004-03-15
  field "Start Time" 13:45:30
  body html "<p>First <b>meeting</b></p>"
page m2
  form Minutes
  folder Documents
  title "Budget"
  created "2004-03-02 09:00:00"
  field Title "Budget"
  field Status closed
  field Duration -2
  field "Meeting Date" "2004-03-20 14:30:45"
page m2-reply
  form Minutes
  parent m2
  title "Re: Budget"
  field Title "Re: Budget"
  field Status open
page m2-reply2
  form Minutes
  parent m2-reply
  title "Re: Re: Budget"
  field Title "Re: Re: Budget"
  field Status open
page m3
  form Minutes
  folder Documents
  title "Archive"
  created "2004-03-03 09:00:00"
  field Title "Archive"
  field Status "a \"quoted\" \\ value"
  nokey
page t1
  form Page
  folder Discussion
  title "Where do we park?"
  key K1
page t1-reply
  form Page
  parent t1
  title "Re: Where do we park?"
page t1-reply2
  form Page
  parent t1-reply
  title "Re: Re: Where do we park?"
page t2
  form Page
  folder Discussion
  title "Lunch"
)";
