#pragma once

// The window library: windows, the paint manager, the skin builder and the controls.
#include "platform/ui/ContainerUI.h"
#include "platform/ui/ControlUI.h"
#include "platform/ui/DialogBuilder.h"
#include "platform/ui/DuiString.h"
#include "platform/ui/EditUI.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/LabelUI.h"
#include "platform/ui/ListUI.h"
#include "platform/ui/PaintManagerUI.h"
#include "platform/ui/RenderEngine.h"
#include "platform/ui/RichEditUI.h"
#include "platform/ui/UIDefs.h"
#include "platform/ui/WindowWnd.h"
