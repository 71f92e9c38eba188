/*
 * Defines the view interface's virtual destructor in one translation unit.
 */
#include "BrowserView.h"

CBrowserView::~CBrowserView() = default;
