/*
 * Stores the parent pointer as given, null included, and counts references without ever going
 * below zero.
 */
#include "VXObject.h"

CVXObject::~CVXObject() = default;

void CVXObject::SetParent(CVXObject* parent) {
    m_parent = parent;
}

CVXObject* CVXObject::GetParent() const {
    return m_parent;
}

long CVXObject::Addref() {
    return ++m_refCount;
}

long CVXObject::Release() {
    if (m_refCount > 0) {
        --m_refCount;
    }
    return m_refCount;
}
