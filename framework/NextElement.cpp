/*
 * Finds where one list element ends; an empty element gives `end` equal to `start`.
 */
#include "NextElement.h"

int GetNextElement(const CString& list, int& start, int& end, char separator) {
    if (start < 0) {
        start = 0;
    }
    int length = list.GetLength();
    if (start >= length) {
        return 0;
    }
    end = list.Find(separator, start);
    if (end < 0) {
        end = length;
    }
    return 1;
}
