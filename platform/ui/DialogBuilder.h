#pragma once

#include "platform/ui/ControlUI.h"

#include <string>
#include <utility>
#include <vector>

// Builds a control tree from an XML skin file:
//   <Window size="556,843" caption="0,0,0,48">
//     <Font id="0" name="Noto Sans CJK SC" size="13" bold="false" default="true"/>
//     <Default name="Button" value="textcolor=&quot;#FF333333&quot;"/>
//     <VerticalLayout> ...controls... </VerticalLayout>
//   </Window>
// Known element classes: Control, Container, VerticalLayout, HorizontalLayout, Label,
// Button, Edit, RichEdit, List, ListContainerElement. Other names go to the callback; an
// element it does not create is skipped with its children.
class CDialogBuilder {
public:
    // `file` is relative to the resource path; `type` is the resource type (unused: skins
    // are files). Null when the file cannot be read or holds no control.
    CControlUI* Create(LPCTSTR file, LPCTSTR type, IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                       CControlUI* parent = nullptr);

    // One element of the skin, attributes in document order.
    struct Element {
        std::string tag;
        std::vector<std::pair<std::string, std::string>> attributes;
        std::vector<Element> children;
        std::string attribute(const char* name) const;
    };

private:
    CControlUI* Parse(const Element& element, CControlUI* parent);
    void ApplyWindowAttributes(const Element& window);
    void ApplyWindowChild(const Element& child);

    IDialogBuilderCallback* m_pCallback = nullptr;
    CPaintManagerUI* m_pManager = nullptr;
};
