// Forms set the controls' properties by name (a promoted widget's properties
// in a .ui file): every property a form may give must be writable and read
// back, enumerations by their names included.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <QVariant>
#include <functional>
#include <memory>

#include "framework/Vel3DLabel.h"
#include "framework/VelComboEdit.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "framework/VelEdit.h"
#include "framework/VelLEdit.h"
#include "framework/VelPageControl.h"
#include "framework/VelPanel.h"

namespace {

// One property a form writes by name: the value handed to setProperty and, when readBack is valid,
// the value the getter must return instead. For example, EditType is written as the name
// "etInteger" and must read back as int(VelEditTypes::etInteger).
struct PropertyCase
{
    const char *name;
    QVariant written;
    QVariant readBack; // invalid: the written value
};

// One control class to test: the class name its meta-object must report, a factory for a fresh
// instance, and the properties to try on it in order.
struct ControlCase
{
    const char *className;
    // The loop wraps what this returns in a unique_ptr, so each widget is freed once its
    // properties have been tried.
    std::function<QWidget *()> make;
    std::vector<PropertyCase> properties;
};

// Writes every property a form may give to each control through Qt's property system and reads it
// back. Failures are reported with the class and property names, and EXPECT lets the remaining
// properties still run after one fails.
TEST(FormProperties, EveryPropertyAFormGivesIsWrittenAndReadBack)
{
    const QColor red(255, 0, 0);
    // Most cases expect the written value back. ShadowWidth on TVelPanel is written as 15 but must
    // read back as 10, so that case spells out its read-back value.
    const std::vector<ControlCase> cases = {
        {"TVelEdit", [] { return new TVelEdit; },
         {{"Tag", 3, {}}, {"EditType", "etInteger", int(VelEditTypes::etInteger)}, {"MaxLength", 12, {}},
          {"maxLength", 8, {}}, {"Color", red, {}}, {"ColorOnFocus", red, {}}, {"FocusColorChange", false, {}},
          {"ImeName", "x", {}}}},
        {"TVelMEdit", [] { return new TVelMEdit; }, {{"Tag", 1, {}}, {"EditMask", "0000", "0000"}, {"MaxLength", 4, {}}}},
        {"TVelComboBox", [] { return new TVelComboBox; }, {{"EditType", "etDate", int(VelEditTypes::etDate)}, {"Tag", 100, {}}}},
        {"TVelListBox", [] { return new TVelListBox; }, {{"Tag", 2, {}}, {"Color", red, {}}}},
        {"TVelComboEdit", [] { return new TVelComboEdit; },
         {{"ButtonWidth", 19, {}}, {"GlyphKind", "gkEllipsis", int(VelGlyphKinds::gkEllipsis)},
          {"DirectInput", false, {}}, {"ReadOnly", true, {}}, {"ButtonCaption", "..", {}},
          {"ClickKey", QKeySequence("F2"), {}}, {"EditType", "etFloat", int(VelEditTypes::etFloat)}, {"Tag", 6, {}}}},
        {"TVelLComboEdit", [] { return new TVelLComboEdit; },
         {{"ButtonCaption", QString::fromUtf8("元"), {}}, {"ButtonWidth", 30, {}}, {"ButtonColor", red, {}}}},
        {"TVelDBEdit", [] { return new TVelDBEdit; },
         {{"DataSource", "DataSource1", {}}, {"DataField", "ARCHIVE_NAME", {}}, {"ReadOnly", true, {}}, {"Tag", 4, {}}}},
        {"TVelDBComboBox", [] { return new TVelDBComboBox; }, {{"DataSource", "DataSource1", {}}, {"DataField", "X", {}}}},
        {"TVelDBLookupListBox", [] { return new TVelDBLookupListBox; },
         {{"ListSource", "DataSource2", {}}, {"KeyField", "K", {}}, {"ListField", "L", {}}, {"Tag", 200, {}}}},
        {"TVelDBLookupComboBox", [] { return new TVelDBLookupComboBox; },
         {{"DataSource", "DataSource1", {}}, {"ListSource", "DataSource2", {}}, {"ReadOnly", true, {}}}},
        {"TVelDBComboEdit", [] { return new TVelDBComboEdit; },
         {{"DataSource", "DataSource1", {}}, {"DataField", "DATE_FIELD1", {}}, {"ReadOnly", true, {}}, {"Tag", 7, {}}}},
        {"TVelLDBComboEdit", [] { return new TVelLDBComboEdit; }, {{"DataField", "X", {}}, {"ButtonCaption", "kg", {}}}},
        {"TVelPanel", [] { return new TVelPanel; },
         {{"Caption", "c", {}}, {"BorderLine", "blLowered", int(VelPanelStyles::blLowered)}, {"ShadowWidth", 15, 10},
          {"TextStyle", "txNone", int(VelPanelStyles::txNone)}, {"FaceColor", red, {}}}},
        {"TVel3DLabel", [] { return new TVel3DLabel; },
         {{"text", QString::fromUtf8("标题"), {}}, {"DrawType", "dtShadow", int(VelLabelStyles::dtShadow)},
          {"ShadowIndent", -2, {}}, {"Transparent", true, {}}}},
        {"TVelPageControl", [] { return new TVelPageControl; }, {{"Tag", 5, {}}, {"Color", red, {}}}},
    };
    for (const ControlCase &c : cases) {
        std::unique_ptr<QWidget> w(c.make());
        EXPECT_STREQ(w->metaObject()->className(), c.className);
        for (const PropertyCase &p : c.properties) {
            // setProperty returns true only for a property the class declares. An unknown name
            // becomes a dynamic property and returns false, so this catches a misspelt or
            // undeclared name.
            EXPECT_TRUE(w->setProperty(p.name, p.written)) << c.className << "." << p.name;
            // Tag written as 3 has no read-back, so 3 is expected. GlyphKind written as
            // "gkEllipsis" expects int(VelGlyphKinds::gkEllipsis).
            const QVariant expected = p.readBack.isValid() ? p.readBack : p.written;
            QVariant actual = w->property(p.name);
            // An enumeration may come back as an enum-typed variant that would not equal a plain
            // int. When an int is expected and the value converts, it is compared as an int.
            if (expected.typeId() == QMetaType::Int && actual.canConvert<int>())
                actual = actual.toInt();
            EXPECT_EQ(actual, expected) << c.className << "." << p.name;
        }
    }
}

} // namespace
