/*
 * Turns an XML skin into a control tree in two passes: the whole document is first read into a
 * tree of plain Element values, then Create walks that tree. A top "Window" element passes its
 * size, caption, font and default-attribute settings to the paint manager, and only its first
 * other child is built. Any other top element is itself the root. Parse creates each control,
 * attaches it to its parent container or the manager, applies the class defaults and then the
 * element's own attributes, and recurses only into controls that answer the "Container" interface.
 */
#include "platform/ui/DialogBuilder.h"

#include "platform/log/Log.h"
#include "platform/ui/ContainerUI.h"
#include "platform/ui/EditUI.h"
#include "platform/ui/LabelUI.h"
#include "platform/ui/ListUI.h"
#include "platform/ui/PaintManagerUI.h"
#include "platform/ui/RichEditUI.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

using Element = CDialogBuilder::Element;

// Matches the tag ignoring ASCII case, so "label" and "LABEL" both make a CLabelUI; any other name
// gives null, which Parse then offers to the callback.
CControlUI* createKnownControl(const std::string& name)
{
    const auto is = [&name](const char* className) { return equalsNoCase(name.c_str(), className); };
    if (is("Control"))
        return new CControlUI;
    if (is("Container"))
        return new CContainerUI;
    if (is("VerticalLayout"))
        return new CVerticalLayoutUI;
    if (is("HorizontalLayout"))
        return new CHorizontalLayoutUI;
    if (is("Label"))
        return new CLabelUI;
    if (is("Button"))
        return new CButtonUI;
    if (is("Edit"))
        return new CEditUI;
    if (is("RichEdit"))
        return new CRichEditUI;
    if (is("List"))
        return new CListUI;
    if (is("ListContainerElement"))
        return new CListContainerElementUI;
    return nullptr;
}

// Reads the element at the reader's current start tag, with its descendants.
Element readElement(QXmlStreamReader& reader)
{
    Element element;
    element.tag = reader.name().toString().toStdString();
    for (const QXmlStreamAttribute& attribute : reader.attributes())
        element.attributes.emplace_back(attribute.name().toString().toStdString(),
                                        attribute.value().toString().toStdString());
    // readNextStartElement returns false at this element's end tag or on a parse error, so each
    // recursive call consumes one whole child subtree; errors are checked by the caller through
    // hasError.
    while (reader.readNextStartElement())
        element.children.push_back(readElement(reader));
    return element;
}

}  // namespace

// Returns the first attribute whose name matches ignoring ASCII case; an absent attribute and an
// empty one both give an empty string, so callers treat empty as "not set".
std::string CDialogBuilder::Element::attribute(const char* name) const
{
    for (const auto& [key, value] : attributes)
        if (equalsNoCase(key.c_str(), name))
            return value;
    return std::string();
}

CControlUI* CDialogBuilder::Create(LPCTSTR file, LPCTSTR, IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                                   CControlUI* parent)
{
    // Kept in members for Parse and the window helpers, so they hold the values from the latest
    // Create; the type argument is ignored.
    m_pCallback = callback;
    m_pManager = manager;
    const QString path = CPaintManagerUI::ResolveResource(file != nullptr ? file : "");
    const std::string shownPath = path.toStdString();
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        PG_LOG(LM_ERROR, "CDialogBuilder, [cannot read skin %s]", shownPath.c_str());
        return nullptr;
    }
    QXmlStreamReader reader(&input);
    if (!reader.readNextStartElement()) {
        PG_LOG(LM_ERROR, "CDialogBuilder, [skin %s holds no element]", shownPath.c_str());
        return nullptr;
    }
    const Element top = readElement(reader);
    // An error anywhere in the document discards the whole tree, even though readElement returned
    // what it had read so far.
    if (reader.hasError()) {
        PG_LOG(LM_ERROR, "CDialogBuilder, [skin %s: %s at line %d]", shownPath.c_str(),
               reader.errorString().toStdString().c_str(), static_cast<int>(reader.lineNumber()));
        return nullptr;
    }
    // A top element other than Window is built directly, with no window sizes, fonts or defaults
    // applied.
    if (!equalsNoCase(top.tag.c_str(), "Window"))
        return Parse(top, parent);
    ApplyWindowAttributes(top);
    CControlUI* root = nullptr;
    // Font and Default children are applied in document order, so a Default placed after the root
    // element does not reach the root's controls; non-Font children after the root are ignored
    // without a log.
    for (const Element& child : top.children) {
        if (equalsNoCase(child.tag.c_str(), "Font") || equalsNoCase(child.tag.c_str(), "Default"))
            ApplyWindowChild(child);
        else if (root == nullptr)
            root = Parse(child, parent);
    }
    return root;
}

// Each setting is applied only when present and non-empty; without a manager nothing is applied.
void CDialogBuilder::ApplyWindowAttributes(const Element& window)
{
    if (m_pManager == nullptr)
        return;
    const std::string size = window.attribute("size");
    if (!size.empty()) {
        const SIZE extent = uiattr::toSize(size.c_str());
        m_pManager->SetInitSize(int(extent.cx), int(extent.cy));
    }
    const std::string minimum = window.attribute("mininfo");
    if (!minimum.empty()) {
        const SIZE extent = uiattr::toSize(minimum.c_str());
        m_pManager->SetMinInfo(int(extent.cx), int(extent.cy));
    }
    const std::string sizeBox = window.attribute("sizebox");
    if (!sizeBox.empty())
        m_pManager->SetSizeBox(uiattr::toRect(sizeBox.c_str()));
    const std::string caption = window.attribute("caption");
    if (!caption.empty())
        m_pManager->SetCaptionRect(uiattr::toRect(caption.c_str()));
}

void CDialogBuilder::ApplyWindowChild(const Element& child)
{
    if (m_pManager == nullptr)
        return;
    // Missing Font attributes reach the parsers as empty strings; a Default registers its value
    // list under its name for later Parse calls.
    if (equalsNoCase(child.tag.c_str(), "Font"))
        m_pManager->AddFont(uiattr::toInt(child.attribute("id").c_str()), child.attribute("name").c_str(),
                            uiattr::toInt(child.attribute("size").c_str()), uiattr::toBool(child.attribute("bold").c_str()),
                            uiattr::toBool(child.attribute("underline").c_str()),
                            uiattr::toBool(child.attribute("italic").c_str()),
                            uiattr::toBool(child.attribute("default").c_str()));
    else
        m_pManager->AddDefaultAttributeList(child.attribute("name").c_str(), child.attribute("value").c_str());
}

CControlUI* CDialogBuilder::Parse(const Element& element, CControlUI* parent)
{
    CControlUI* control = createKnownControl(element.tag);
    if (control == nullptr && m_pCallback != nullptr)
        control = m_pCallback->CreateControl(element.tag.c_str());
    if (control == nullptr) {
        PG_LOG(LM_ERROR, "CDialogBuilder, [unknown control class %s skipped]", element.tag.c_str());
        return nullptr;
    }
    // A parent that exposes "Container" adopts the control through Add; otherwise the control gets
    // the manager and parent directly, and with neither it stays unattached.
    auto* container = parent != nullptr ? static_cast<CContainerUI*>(parent->GetInterface("Container")) : nullptr;
    if (container != nullptr)
        container->Add(control);
    else if (m_pManager != nullptr)
        control->SetManager(m_pManager, parent);
    // Class defaults go first so the element's own attributes override them, e.g. a Default Button
    // textcolor followed by the button's own textcolor keeps the button's value.
    if (m_pManager != nullptr)
        control->ApplyAttributeList(m_pManager->GetDefaultAttributeList(element.tag.c_str()));
    for (const auto& [name, value] : element.attributes)
        control->SetAttribute(name.c_str(), value.c_str());
    // Children of a non-container element are dropped silently; each child's return value is not
    // needed because its container already holds it.
    if (control->GetInterface("Container") != nullptr)
        for (const Element& child : element.children)
            Parse(child, control);
    return control;
}
