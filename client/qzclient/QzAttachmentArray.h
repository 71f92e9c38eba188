#pragma once

#include "QzArray.h"
#include "QzAttachment.h"

// Attachments in the note's order.
class QzAttachmentArray : public QzArray<QzAttachment> {};
