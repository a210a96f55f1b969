// The automation widget's Qt properties are the property list of vandrel/Members.h:
// moc only reads the Q_PROPERTY lines as written, so they must follow the
// list, name for name, in its order, with the widget's type of each value.

#include "hosts/qt/vandrel_widget.h"

#include <QMetaProperty>
#include <QTest>

class PropertyListTest : public QObject {
    Q_OBJECT

private slots:
    void qtPropertiesAreTheList()
    {
        struct Expected {
            const char* name;
            QMetaType type;
        };
#define VANDREL_EXPECTED(Name, Dispid, Type, ...) { #Name, QMetaType::fromType<VandrelWidget::Type>() },
        const Expected expected[] = { VANDREL_PROPERTIES(VANDREL_EXPECTED) };
#undef VANDREL_EXPECTED

        const QMetaObject& meta = VandrelAutomationWidget::staticMetaObject;
        QCOMPARE(meta.propertyCount() - meta.propertyOffset(), int(std::size(expected)));
        for (int i = 0; i < int(std::size(expected)); ++i) {
            QMetaProperty property = meta.property(meta.propertyOffset() + i);
            QCOMPARE(property.name(), expected[i].name);
            QCOMPARE(property.metaType(), expected[i].type);
            QVERIFY2(property.isReadable() && property.isWritable(), expected[i].name);
        }
    }
};

QTEST_APPLESS_MAIN(PropertyListTest)
#include "property_list_test.moc"
