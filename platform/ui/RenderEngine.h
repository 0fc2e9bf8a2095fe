#pragma once

#include "platform/ui/UIDefs.h"

class QPainter;
class CPaintManagerUI;

constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_CALCRECT = 0x0400;

// Text drawing with the window's fonts. Painting code receives a QPainter where the
// platform passed a device context. With DT_CALCRECT nothing is drawn: `rect` keeps its
// top-left corner and takes the size the text needs.
class CRenderEngine {
public:
    static void DrawTextA(QPainter& painter, CPaintManagerUI* manager, RECT& rect, const char* text, DWORD color,
                          int font, UINT style);
    // The same for text with HTML markup (<b>, <i>, <font color>, ...).
    static void DrawHtmlText(QPainter& painter, CPaintManagerUI* manager, RECT& rect, const char* text, DWORD color,
                             int font, UINT style);
};
