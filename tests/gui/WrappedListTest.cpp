// Rich-edit rows in a list: wrapped at the row's width, as tall as their text, held whole
// by the list's body whatever the text and the window width; named for screen readers.
#include "tests/gui/SampleTexts.h"
#include "tests/gui/SkinWindowTest.h"

#include <QAccessible>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

class WrappedListTest : public gui::SkinWindowTest {
protected:
    void SetUp() override
    {
        gui::SkinWindowTest::SetUp();
        dir.write("list.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="420,300">
  <Font id="0" name="Noto Sans CJK SC" size="14" default="true"/>
  <VerticalLayout><List name="list"/></VerticalLayout>
</Window>)");
        ASSERT_NE(openWindow("", "list.xml", WS_VISIBLE), nullptr);
        list = static_cast<CListUI*>(window->GetPaintManager()->FindControl("list"));
        ASSERT_NE(list, nullptr);
        section = new CVerticalLayoutUI;
        list->Add(section);
    }

    // A message row as the main window builds it: spacers, then the text padded 4 at the top.
    CRichEditUI* addRow(const std::string& text)
    {
        auto* row = new CHorizontalLayoutUI;
        section->Add(row);
        row->SetFixedHeight(kListRowHeight);
        auto* indent = new CControlUI;
        indent->SetFixedWidth(65);
        row->Add(indent);
        auto* edit = new CRichEditUI;
        row->Add(edit);
        RECT padding;
        padding.top = 4;
        edit->SetPadding(padding);
        edit->SetAutoURLDetect(true);
        edit->SetText(text.c_str());
        return edit;
    }

    // Every text lies inside its view and row; rows follow each other inside the body.
    void expectWhole(const std::vector<CRichEditUI*>& edits)
    {
        gui::settle();
        int bottom = 0;
        for (CRichEditUI* edit : edits) {
            const auto* view = static_cast<RichTextView*>(edit->GetWidget());
            const QWidget* row = view->parentWidget();
            const QRect text = view->textRect();
            EXPECT_LE(text.width(), view->width()) << edit->GetText().str().substr(0, 40);
            EXPECT_LE(text.height(), view->height()) << edit->GetText().str().substr(0, 40);
            EXPECT_TRUE(row->rect().contains(view->geometry()));
            EXPECT_GE(row->y(), bottom);
            bottom = row->geometry().bottom() + 1;
        }
        EXPECT_LE(bottom, list->ScrollArea()->widget()->height());
    }

    CListUI* list = nullptr;
    CVerticalLayoutUI* section = nullptr;
};

TEST_F(WrappedListTest, RowsAreAsTallAsTheirWrappedTextAtEveryWidth)
{
    const std::vector<std::string> texts = {
        "连接HTTP服务器成功。",
        gui::longDnsAdvice(),
        std::string(3000, 'a'),  // one word far wider than the row
        "http://example.com/" + std::string(600, 'x'),
        "tabs\tand\x01" "control\x7f" "bytes \xff\xfe not UTF-8",
        "第一行\n第二行\r第三行",
        "",
    };
    std::vector<CRichEditUI*> edits;
    for (const std::string& text : texts)
        edits.push_back(addRow(text));
    expectWhole(edits);
    const auto rowHeight = [&edits](size_t i) { return edits[i]->GetWidget()->parentWidget()->height(); };
    EXPECT_EQ(rowHeight(0), kListRowHeight);  // one line keeps the row's own height
    EXPECT_EQ(rowHeight(6), kListRowHeight);
    EXPECT_GT(rowHeight(1), 90);
    EXPECT_GT(rowHeight(2), 90);
    EXPECT_GT(rowHeight(5), 60);  // three lines
    EXPECT_EQ(edits[5]->GetText().str(), texts[5]);

    // A narrower window wraps into more lines; the rows grow and still hold their text.
    const int before = rowHeight(1);
    RECT narrower = window->GetWindowRect();
    narrower.right = narrower.left + 260;
    window->MoveWindow(narrower);
    expectWhole(edits);
    EXPECT_GT(rowHeight(1), before);
}

TEST_F(WrappedListTest, RowsAndTheListAreNamedForScreenReaders)
{
    CRichEditUI* edit = addRow("连接HTTP服务器失败。");
    gui::settle();
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(edit->GetWidget());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name).toStdString(), "连接HTTP服务器失败。");
    edit->SetText("DNS记录正确。");
    EXPECT_EQ(row->text(QAccessible::Name).toStdString(), "DNS记录正确。");
    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(list->ScrollArea());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->role(), QAccessible::List);
}

}  // namespace
