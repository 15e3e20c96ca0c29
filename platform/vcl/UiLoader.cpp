// Reads Qt Designer .ui resources into a TForm. The subset read: widgets of
// the registered classes with their properties, nested layouts (box, grid,
// form) with spacers, scroll areas, tab widgets, menu bars with menus and
// actions, combo box items, tab stops, and two additions of ours:
//  - a property whose name starts with "On" and holds a string binds that
//    event to the handler of that name (<property name="OnClick"><string>
//    BitBtnCancelarClick</string></property>), resolved by BindHandlers();
//  - <object class="..." name="..."> inside a widget creates a non-visual
//    component of a registered class (a data source, application events).
// Properties the toolkit does not know go to the component's published
// properties (IPublished) and otherwise become dynamic properties.
#include <map>
#include <mutex>

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDomDocument>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/vcl/Application.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Gauge.h"
#include "platform/vcl/StdCtrls.h"

namespace vcl {
namespace {

// The map is built on the first call, so a class can be registered from another unit's static
// initialiser without depending on which unit starts first. The reference lets
// RegisterComponentClass change the one shared map.
std::map<std::string, ComponentFactory>& Registry() {
    static std::map<std::string, ComponentFactory> registry;
    return registry;
}

// Makes a factory for a class that has a constructor taking just the parent widget. Classes that
// need more set-up, such as QScrollArea below, get a lambda of their own.
template <class W>
ComponentFactory Widget() {
    return [](QWidget* parent) -> QObject* { return new W(parent); };
}

// The load functions, RegisterComponentClass and IsComponentClassRegistered call this first, so
// the built-in names are present before the registry is read or changed. call_once makes the
// repeated calls cheap and lets concurrent first callers wait for the one that fills the map.
void RegisterBuiltIns() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The forms name the Windows dialog fonts; their metric twins here are
        // the Liberation fonts, so texts take the room the forms give them.
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
        QFont::insertSubstitutions(QStringLiteral("MS Serif"), {QStringLiteral("Liberation Serif"), QStringLiteral("Times New Roman")});
        auto& r = Registry();
        r.emplace("QWidget", Widget<QWidget>());
        r.emplace("QFrame", Widget<QFrame>());
        r.emplace("QLabel", Widget<QLabel>());
        r.emplace("QLineEdit", Widget<QLineEdit>());
        r.emplace("QPushButton", Widget<QPushButton>());
        r.emplace("QToolButton", Widget<QToolButton>());
        r.emplace("QCheckBox", Widget<QCheckBox>());
        r.emplace("QRadioButton", Widget<QRadioButton>());
        r.emplace("QComboBox", Widget<QComboBox>());
        r.emplace("QGroupBox", Widget<QGroupBox>());
        // A scroll box holds controls; it is no tab stop itself.
        r.emplace("QScrollArea", [](QWidget* parent) -> QObject* {
            auto* s = new QScrollArea(parent);
            s->setFocusPolicy(Qt::NoFocus);
            return s;
        });
        r.emplace("QTextEdit", Widget<QTextEdit>());
        r.emplace("QPlainTextEdit", Widget<QPlainTextEdit>());
        r.emplace("QSpinBox", Widget<QSpinBox>());
        r.emplace("QDoubleSpinBox", Widget<QDoubleSpinBox>());
        r.emplace("QTableView", Widget<QTableView>());
        r.emplace("QTableWidget", Widget<QTableWidget>());
        r.emplace("QListWidget", Widget<QListWidget>());
        r.emplace("QMenuBar", Widget<QMenuBar>());
        r.emplace("QMenu", Widget<QMenu>());
        r.emplace("QStatusBar", Widget<QStatusBar>());
        r.emplace("QTabWidget", Widget<QTabWidget>());
        r.emplace("QProgressBar", Widget<QProgressBar>());
        r.emplace("QDateEdit", Widget<QDateEdit>());
        r.emplace("QSplitter", Widget<QSplitter>());
        r.emplace("QStackedWidget", Widget<QStackedWidget>());
        r.emplace("QDialogButtonBox", Widget<QDialogButtonBox>());
        r.emplace("QCalendarWidget", Widget<QCalendarWidget>());
        r.emplace("TPanel", Widget<TPanel>());
        r.emplace("TSpeedButton", Widget<TSpeedButton>());
        r.emplace("TImage", Widget<TImage>());
        r.emplace("TBitBtn", Widget<TBitBtn>());
        r.emplace("TGauge", Widget<TGauge>());
        r.emplace("TDBGrid", Widget<TDBGrid>());
        r.emplace("TDBEdit", Widget<TDBEdit>());
        r.emplace("TDBText", Widget<TDBText>());
        // This entry serves an <object> element: ReadObject calls it with a null parent and
        // afterwards makes the form the parent if there is still none.
        r.emplace("TApplicationEvents", [](QWidget* parent) -> QObject* { return new TApplicationEvents(parent); });
    });
}

// Keeps what follows the last "::", because the meta-enum lookups want bare keys: "Qt::AlignLeft"
// has its last "::" at 2, so mid(4) gives "AlignLeft". A key without a scope is just trimmed.
QString StripScope(const QString& key) {
    int i = key.lastIndexOf(QLatin1String("::"));
    return i < 0 ? key.trimmed() : key.mid(i + 2).trimmed();
}

// Remembers which element a value came from, since enum, set, text, pixmap and icon values all
// travel as strings in the QVariant. ApplyProperty needs the difference to choose a conversion and
// to recognise event bindings; Plain values are passed on as they are.
enum class Kind { Plain, Enum, Set, Text, Pixmap, Icon };

struct Value {
    QVariant V;
    Kind K = Kind::Plain;
};

// The default stands in for a missing child only. A child that is there but holds no number gives
// 0, as toInt() does.
int IntChild(const QDomElement& e, const char* name, int def = 0) {
    QDomElement c = e.firstChildElement(name);
    return c.isNull() ? def : c.text().toInt();
}

}  // namespace

// The built-ins go in first and the assignment then overwrites, so registering a built-in name
// replaces that class, and of two registrations of one name the later counts. Resources read
// before the call keep the objects they already made.
void RegisterComponentClass(const std::string& className, ComponentFactory factory) {
    RegisterBuiltIns();
    Registry()[className] = std::move(factory);
}

bool IsComponentClassRegistered(const std::string& className) {
    RegisterBuiltIns();
    return Registry().count(className) != 0;
}

// Holds the state of one load. The element tree is walked once, creating objects and setting their
// properties, while references by name are put aside. The caller must then run ResolveActions,
// ApplyTabStops and Finish in that order: the first two need the complete set of objects, and
// Finish tells the components that their set-up is done. Any error leaves through Fail as an
// exception, with the objects made so far not rolled back here.
class UiReader {
public:
    UiReader(TForm& form, QString source) : form_(form), source_(std::move(source)) {}

    // Being noreturn, it lets callers go on after the check as if the value were good, for example
    // using the iterator after a failed registry lookup has been ruled out.
    [[noreturn]] void Fail(const QString& what) const {
        throw rtl::Exception(("Form resource " + source_ + ": " + what).toStdString());
    }

    void ReadTop(const QDomElement& top, QWidget* into, bool isForm) {
        if (isForm) {
            // The form already exists, so its top element is not looked up in the registry. Its
            // class attribute is ignored, and only the name, properties and children are taken
            // over.
            if (top.hasAttribute("name")) form_.setObjectName(top.attribute("name"));
            ApplyProperties(&form_, top, true);
        } else {
            ApplyProperties(into, top, false);
        }
        ReadChildren(into, top);
    }

    // Takes the child elements in document order, which is also the order in which pages are added
    // to tab, stack and splitter containers. Other tags, such as property, item and attribute, are
    // passed over because the methods that need them read them directly.
    void ReadChildren(QWidget* parent, const QDomElement& e) {
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            QString tag = c.tagName();
            if (tag == "widget") {
                QObject* o = ReadWidget(c, parent);
                if (auto* w = qobject_cast<QWidget*>(o)) PlaceInContainer(parent, w, c);
            } else if (tag == "layout") {
                QLayout* l = ReadLayout(c, parent);
                if (parent->layout() == nullptr) parent->setLayout(l);
            } else if (tag == "action") {
                ReadAction(c);
            } else if (tag == "object") {
                ReadObject(c);
            } else if (tag == "addaction") {
                // Only noted here: the name may belong to an action or a menu that comes later in
                // the document. ResolveActions looks it up once the tree is read.
                addActions_.emplace_back(parent, c.attribute("name"));
            }
        }
    }

    // Creates the object, names it, enters it with the form, sets its properties and then reads
    // its children, recursively. The caller places the result: ReadChildren through
    // PlaceInContainer, ReadLayout in its layout, and the scroll area branch with setWidget.
    QObject* ReadWidget(const QDomElement& e, QWidget* parent) {
        QString cls = e.attribute("class");
        auto it = Registry().find(cls.toStdString());
        if (it == Registry().end()) Fail("unknown class " + cls + " of " + e.attribute("name"));
        QObject* o = it->second(parent);
        if (!o) Fail("class " + cls + " could not be created");
        o->setObjectName(e.attribute("name"));
        // A registered class need not be a widget. Such an object is owned by the form, while a
        // widget keeps the parent that its factory gave it.
        if (!o->isWidgetType()) o->setParent(&form_);
        form_.InsertComponent(o);
        created_.push_back(o);
        // The key is the object name, so this has to follow setObjectName. ResolveActions finds
        // submenus through this map.
        if (auto* menu = qobject_cast<QMenu*>(o)) menus_[menu->objectName()] = menu;
        auto* w = qobject_cast<QWidget*>(o);
        if (auto* combo = qobject_cast<QComboBox*>(o)) {
            // Items first, so that a current index of the resource finds them.
            for (QDomElement item = e.firstChildElement("item"); !item.isNull(); item = item.nextSiblingElement("item")) {
                QDomElement p = item.firstChildElement("property");
                // An item without a property still adds an empty entry. Skipping it would shift
                // the later items, and a current index of 2 would then select the wrong one.
                combo->addItem(p.isNull() ? QString() : p.firstChildElement("string").text());
            }
        }
        ApplyProperties(o, e, false);
        if (w) {
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                QDomElement inner = e.firstChildElement("widget");
                if (!inner.isNull()) {
                    // The content is built under the viewport and handed to setWidget only when
                    // its own children exist. The scroll area then owns it. The first inner widget
                    // is the one used.
                    QObject* content = ReadWidget(inner, scroll->viewport());
                    if (auto* cw = qobject_cast<QWidget*>(content)) scroll->setWidget(cw);
                }
                for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
                    if (c.tagName() == "action" || c.tagName() == "object") ReadChildren(w, c);
            } else {
                ReadChildren(w, e);
            }
        }
        return o;
    }

    // Finishes the placing for containers that manage their pages themselves; for other parents,
    // being the child's parent is enough. It runs after ReadWidget, so a page arrives with its
    // contents. Widgets that stand in a layout do not pass through here.
    void PlaceInContainer(QWidget* parent, QWidget* child, const QDomElement& e) {
        if (auto* tabs = qobject_cast<QTabWidget*>(parent)) {
            // The title belongs to the page's element, as <attribute name="title">, and not to the
            // tab widget. Without it the tab gets an empty title.
            QString title;
            for (QDomElement a = e.firstChildElement("attribute"); !a.isNull(); a = a.nextSiblingElement("attribute"))
                if (a.attribute("name") == "title") title = a.firstChildElement("string").text();
            tabs->addTab(child, title);
        } else if (auto* stack = qobject_cast<QStackedWidget*>(parent)) {
            stack->addWidget(child);
        } else if (auto* split = qobject_cast<QSplitter*>(parent)) {
            split->addWidget(child);
        } else if (auto* bar = qobject_cast<QMenuBar*>(parent)) {
            (void)bar;  // menus join the bar through <addaction>
        }
    }

    // Builds the layout without a parent and returns it filled; the caller installs it in a widget
    // or in the outer layout. The owner is the widget around it all and is handed down through
    // nested layouts, so the widgets have their real parent from the start.
    QLayout* ReadLayout(const QDomElement& e, QWidget* owner) {
        QString cls = e.attribute("class");
        QLayout* layout = nullptr;
        if (cls == "QVBoxLayout") layout = new QVBoxLayout();
        else if (cls == "QHBoxLayout") layout = new QHBoxLayout();
        else if (cls == "QGridLayout") layout = new QGridLayout();
        else if (cls == "QFormLayout") layout = new QFormLayout();
        else Fail("unknown layout " + cls);
        layout->setObjectName(e.attribute("name"));
        // -1 means "not given", and that side keeps what the layout reports. Properties apply in
        // document order: "margin" 4 followed by "topMargin" 0 gives 4, 0, 4, 4 for left, top,
        // right and bottom, while "leftMargin" 9 alone changes the left side only.
        int margins[4] = {-1, -1, -1, -1};
        for (QDomElement p = e.firstChildElement("property"); !p.isNull(); p = p.nextSiblingElement("property")) {
            QString n = p.attribute("name");
            int v = IntChild(p, "number");
            if (n == "spacing") layout->setSpacing(v);
            else if (n == "leftMargin") margins[0] = v;
            else if (n == "topMargin") margins[1] = v;
            else if (n == "rightMargin") margins[2] = v;
            else if (n == "bottomMargin") margins[3] = v;
            else if (n == "margin") for (int& m : margins) m = v;
        }
        QMargins cm = layout->contentsMargins();
        layout->setContentsMargins(margins[0] < 0 ? cm.left() : margins[0], margins[1] < 0 ? cm.top() : margins[1],
                                   margins[2] < 0 ? cm.right() : margins[2], margins[3] < 0 ? cm.bottom() : margins[3]);
        for (QDomElement item = e.firstChildElement("item"); !item.isNull(); item = item.nextSiblingElement("item")) {
            // The position counts for grid and form layouts. A box layout ignores it and takes its
            // items in document order.
            int row = item.attribute("row", "-1").toInt();
            int col = item.attribute("column", "0").toInt();
            int rowSpan = item.attribute("rowspan", "1").toInt();
            int colSpan = item.attribute("colspan", "1").toInt();
            QDomElement c = item.firstChildElement();
            QWidget* w = nullptr;
            QLayout* sub = nullptr;
            QSpacerItem* spacer = nullptr;
            if (c.tagName() == "widget") {
                // A class that is no widget gives null here: the object stays a component of the
                // form but takes no place in the layout.
                w = qobject_cast<QWidget*>(ReadWidget(c, owner));
            } else if (c.tagName() == "layout") {
                sub = ReadLayout(c, owner);
            } else if (c.tagName() == "spacer") {
                spacer = ReadSpacer(c);
            }
            if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
                // An item without a row goes below the rows that the grid already has.
                if (row < 0) row = grid->rowCount();
                if (w) grid->addWidget(w, row, col, rowSpan, colSpan);
                if (sub) grid->addLayout(sub, row, col, rowSpan, colSpan);
                if (spacer) grid->addItem(spacer, row, col, rowSpan, colSpan);
            } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
                if (row < 0) row = form->rowCount();
                // A form layout has two columns, so column 0 is the label and any other column the
                // field. A colspan above 1 overrides this: column 0 with colspan 2 becomes one
                // item across the whole row.
                auto role = col == 0 ? QFormLayout::LabelRole : QFormLayout::FieldRole;
                if (colSpan > 1) role = QFormLayout::SpanningRole;
                if (w) form->setWidget(row, role, w);
                if (sub) form->setLayout(row, role, sub);
                if (spacer) form->setItem(row, role, spacer);
            } else if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
                if (w) box->addWidget(w);
                if (sub) box->addLayout(sub);
                if (spacer) box->addItem(spacer);
            }
        }
        return layout;
    }

    // The spacer stretches in its own direction and keeps its hint as the minimum in the other.
    // Without properties it is horizontal with a hint of 20 by 20; a sizeHint lacking one side
    // uses 20 for that side.
    QSpacerItem* ReadSpacer(const QDomElement& e) {
        bool vertical = false;
        QSize hint(20, 20);
        for (QDomElement p = e.firstChildElement("property"); !p.isNull(); p = p.nextSiblingElement("property")) {
            // Searching for the word accepts the value with or without its enum scope.
            if (p.attribute("name") == "orientation") vertical = p.text().contains("Vertical");
            if (p.attribute("name") == "sizeHint") {
                QDomElement s = p.firstChildElement("size");
                hint = QSize(IntChild(s, "width", 20), IntChild(s, "height", 20));
            }
        }
        return vertical ? new QSpacerItem(hint.width(), hint.height(), QSizePolicy::Minimum, QSizePolicy::Expanding)
                        : new QSpacerItem(hint.width(), hint.height(), QSizePolicy::Expanding, QSizePolicy::Minimum);
    }

    // The action belongs to the form and is not shown in a menu or bar until ResolveActions adds
    // it to the container that names it. The name must be set before the action goes into
    // actions_, as it is the key.
    void ReadAction(const QDomElement& e) {
        auto* a = new QAction(&form_);
        a->setObjectName(e.attribute("name"));
        form_.InsertComponent(a);
        created_.push_back(a);
        actions_[a->objectName()] = a;
        ApplyProperties(a, e, false);
    }

    // Differs from ReadWidget in that the factory gets no parent and child elements other than
    // properties are not read.
    void ReadObject(const QDomElement& e) {
        QString cls = e.attribute("class");
        auto it = Registry().find(cls.toStdString());
        if (it == Registry().end()) Fail("unknown class " + cls + " of " + e.attribute("name"));
        QObject* o = it->second(nullptr);
        if (!o) Fail("class " + cls + " could not be created");
        // A parent that the factory chose itself is kept.
        if (!o->parent()) o->setParent(&form_);
        o->setObjectName(e.attribute("name"));
        form_.InsertComponent(o);
        created_.push_back(o);
        ApplyProperties(o, e, false);
    }

    // The tag of the property's first child element decides the type. An unknown tag yields its
    // text as a Plain value, so it takes part neither in event binding nor in enum lookup.
    Value ReadValue(const QDomElement& p) {
        QDomElement v = p.firstChildElement();
        QString t = v.tagName();
        if (t == "string" || t == "cstring") return {v.text(), Kind::Text};
        // Only the exact text "true" counts as true.
        if (t == "bool") return {v.text() == "true"};
        if (t == "number") return {v.text().toInt()};
        if (t == "double") return {v.text().toDouble()};
        if (t == "enum") return {v.text(), Kind::Enum};
        if (t == "set") return {v.text(), Kind::Set};
        if (t == "rect") return {QRect(IntChild(v, "x"), IntChild(v, "y"), IntChild(v, "width"), IntChild(v, "height"))};
        if (t == "size") return {QSize(IntChild(v, "width"), IntChild(v, "height"))};
        if (t == "point") return {QPoint(IntChild(v, "x"), IntChild(v, "y"))};
        if (t == "color") {
            // Colour parts that are missing count as 0, and without an alpha attribute the colour
            // is opaque.
            return {QColor(IntChild(v, "red"), IntChild(v, "green"), IntChild(v, "blue"),
                           v.attribute("alpha", "255").toInt())};
        }
        if (t == "font") {
            // Starts from the application's font, so a resource needs to name only what differs.
            // If both sizes are given, the pixel size wins because it is set last.
            QFont f = QApplication::font();
            QDomElement c;
            if (!(c = v.firstChildElement("family")).isNull()) f.setFamily(c.text());
            if (!(c = v.firstChildElement("pointsize")).isNull()) f.setPointSize(c.text().toInt());
            if (!(c = v.firstChildElement("pixelsize")).isNull()) f.setPixelSize(c.text().toInt());
            if (!(c = v.firstChildElement("bold")).isNull()) f.setBold(c.text() == "true");
            if (!(c = v.firstChildElement("italic")).isNull()) f.setItalic(c.text() == "true");
            if (!(c = v.firstChildElement("underline")).isNull()) f.setUnderline(c.text() == "true");
            return {f};
        }
        if (t == "stringlist") {
            QStringList l;
            for (QDomElement s = v.firstChildElement("string"); !s.isNull(); s = s.nextSiblingElement("string"))
                l << s.text();
            return {l};
        }
        // Only the path is kept here. A published property receives that text, whereas a Qt
        // property gets the picture that ApplyProperty loads from it.
        if (t == "pixmap") return {v.text().trimmed(), Kind::Pixmap};
        if (t == "iconset") {
            // An iconset can hold one path per state, and its whole text would run them together,
            // so the normaloff path is taken alone. An iconset without that child has the path as
            // its own text.
            QDomElement n = v.firstChildElement("normaloff");
            return {(n.isNull() ? v.text() : n.text()).trimmed(), Kind::Icon};
        }
        if (t == "sizepolicy") {
            auto pol = [](const QString& s) {
                // A policy that is missing or has an unknown name becomes Preferred and does not
                // stop the load, unlike a bad enum value in ApplyProperty.
                QMetaEnum me = QMetaEnum::fromType<QSizePolicy::Policy>();
                bool ok = false;
                int k = me.keyToValue(StripScope(s).toLatin1().constData(), &ok);
                return ok ? static_cast<QSizePolicy::Policy>(k) : QSizePolicy::Preferred;
            };
            QSizePolicy sp(pol(v.attribute("hsizetype")), pol(v.attribute("vsizetype")));
            sp.setHorizontalStretch(IntChild(v, "horstretch"));
            sp.setVerticalStretch(IntChild(v, "verstretch"));
            // QVariant has no constructor for QSizePolicy, so the value is wrapped explicitly.
            return {QVariant::fromValue(sp)};
        }
        return {v.text()};
    }

    void ApplyProperties(QObject* o, const QDomElement& e, bool isForm) {
        for (QDomElement p = e.firstChildElement("property"); !p.isNull(); p = p.nextSiblingElement("property"))
            ApplyProperty(o, p.attribute("name"), ReadValue(p), isForm);
    }

    // Tries the targets in a fixed order, and the first that takes the value ends the search:
    // event binding, published property, the names handled here, the Qt property, and last a
    // dynamic property. A published property therefore hides a Qt property of the same name.
    void ApplyProperty(QObject* o, const QString& qname, const Value& value, bool isForm) {
        std::string name = qname.toStdString();
        auto* w = qobject_cast<QWidget*>(o);
        // The third letter must be a capital, so "OnClick" is an event but a property called
        // "Only" is not. The cast matters because isupper is undefined for negative char values,
        // which bytes of non-ASCII names can be.
        if (name.size() > 2 && name.rfind("On", 0) == 0 && value.K == Kind::Text && std::isupper(static_cast<unsigned char>(name[2]))) {
            QString handler = value.V.toString().trimmed();
            // An empty handler name binds nothing, yet the property still counts as dealt with and
            // does not end up as a dynamic property.
            if (!handler.isEmpty()) form_.bindings_.push_back({o, name, handler.toStdString()});
            return;
        }
        // The cast goes across from QObject to the unrelated IPublished base, so it must be
        // dynamic. The component gets the raw value, with enums still as text. When it answers
        // false, the search goes on below.
        if (auto* pub = dynamic_cast<IPublished*>(o)) {
            if (pub->SetPublishedProperty(name, value.V)) return;
        }
        if (name == "Tag") { SetTag(o, value.V.toInt()); return; }
        // Stored under the same dynamic property that ApplyTabStops writes later. A tab stop list
        // thus overrides this number for the widgets it names and leaves it alone for the others.
        if (name == "TabOrder") { o->setProperty("TabOrder", value.V.toInt()); return; }
        if (name == "TabStop" && w) {
            // Turning the tab stop off still lets a click give the focus: a line edit goes from
            // StrongFocus to ClickFocus. A widget that takes no focus at all, such as a plain
            // label, stays that way.
            if (value.V.toBool())
                w->setFocusPolicy(Qt::StrongFocus);
            else
                w->setFocusPolicy(w->focusPolicy() == Qt::NoFocus ? Qt::NoFocus : Qt::ClickFocus);
            return;
        }
        if (name == "Hint") {
            if (w) w->setToolTip(value.V.toString());
            else if (auto* a = qobject_cast<QAction*>(o)) a->setToolTip(value.V.toString());
            return;
        }
        if (name == "Caption") {
            QString c = value.V.toString();
            // A caption has a different home in each class: the window title for the form, the
            // title for group boxes and menus, and the text for actions and for whatever else has
            // a "text" property. An object with none of these drops the caption silently.
            if (isForm) form_.setWindowTitle(c);
            else if (auto* a = qobject_cast<QAction*>(o)) a->setText(c);
            else if (auto* g = qobject_cast<QGroupBox*>(o)) g->setTitle(c);
            else if (auto* m = qobject_cast<QMenu*>(o)) m->setTitle(c);
            else if (o->metaObject()->indexOfProperty("text") >= 0) o->setProperty("text", c);
            return;
        }
        if (isForm && (name == "visible" || name == "Visible")) {
            // Shown by the form's code once its handlers are bound.
            form_.visibleInResource_ = value.V.toBool();
            return;
        }
        if (isForm && name == "geometry") {
            // Only the size is used; the position in the resource is ignored. For widgets inside
            // the form, geometry is set as an ordinary Qt property.
            form_.resize(value.V.toRect().size());
            return;
        }
        int idx = o->metaObject()->indexOfProperty(name.c_str());
        if (idx < 0) {
            o->setProperty(name.c_str(), value.V);  // dynamic: read by the form's code
            return;
        }
        QMetaProperty mp = o->metaObject()->property(idx);
        QVariant v = value.V;
        // Turns key names into the number the property needs. "Qt::AlignRight|Qt::AlignVCenter" is
        // split, stripped to "AlignRight|AlignVCenter" and looked up as 2 | 128 = 130. For an enum
        // that is not a flag type, the first key alone is used. A value given as <number> skips
        // the lookup.
        if (mp.isEnumType() && (value.K == Kind::Enum || value.K == Kind::Set || value.K == Kind::Text)) {
            QMetaEnum me = mp.enumerator();
            QStringList keys = v.toString().split('|');
            for (QString& k : keys) k = StripScope(k);
            bool ok = false;
            int iv = me.isFlag() ? me.keysToValue(keys.join('|').toLatin1().constData(), &ok)
                                 : me.keyToValue(keys.value(0).toLatin1().constData(), &ok);
            if (!ok) Fail("bad value " + v.toString() + " for " + qname + " of " + o->objectName());
            v = iv;
        } else if (value.K == Kind::Pixmap) {
            // A path that cannot be loaded gives an empty pixmap and no error, so the load goes on
            // without the picture.
            v = QPixmap(v.toString());
        } else if (value.K == Kind::Icon) {
            v = QIcon(v.toString());
        }
        // write() refuses a read-only property or a value that it cannot convert, and either one
        // ends the load.
        if (!mp.write(o, v)) Fail("cannot set " + qname + " of " + o->objectName());
    }

    // Numbers the listed widgets from 0 within each parent, not across the form: with a and b in
    // one panel and c in another, a gets 0, b gets 1 and c gets 0. Parents without a listed child
    // are left untouched, and without a list nothing happens.
    void ApplyTabStops(const QDomElement& tabstops) {
        if (tabstops.isNull()) return;
        std::map<QWidget*, int> rank;  // per parent
        for (QDomElement t = tabstops.firstChildElement("tabstop"); !t.isNull(); t = t.nextSiblingElement("tabstop")) {
            auto* w = qobject_cast<QWidget*>(form_.FindComponent(t.text().trimmed().toStdString()));
            if (!w) Fail("tab stop " + t.text() + " names no widget");
            w->setProperty("TabOrder", rank[w->parentWidget()]++);
        }
        // Controls the list leaves out follow the listed ones of their parent.
        for (auto& [parent, count] : rank) {
            // pos counts the listed siblings too, which keeps the unlisted ones in child order.
            // With 3 listed controls, an unlisted one at position 4 gets 3 + 1000 + 4 = 1007,
            // behind the listed 0 to 2. A control with a TabOrder of its own keeps it.
            int pos = 0;
            for (QObject* o : parent->children()) {
                auto* w = qobject_cast<QWidget*>(o);
                if (!w || w->isWindow()) continue;
                if (!w->property("TabOrder").isValid()) w->setProperty("TabOrder", count + 1000 + pos);
                ++pos;
            }
        }
    }

    // Works through the noted <addaction> entries in document order, which becomes the order
    // within each menu or bar. Only actions and menus read by this same reader can be found.
    void ResolveActions() {
        for (auto& [container, name] : addActions_) {
            if (!container) continue;
            if (name == "separator") {
                // Each separator is a fresh action owned by its container, so the name "separator"
                // cannot be used to refer to a real action.
                auto* sep = new QAction(container);
                sep->setSeparator(true);
                container->addAction(sep);
                continue;
            }
            QAction* a = nullptr;
            // An action is preferred to a menu of the same name. A menu joins through its
            // menuAction(), which is the entry that opens it.
            if (auto it = actions_.find(name); it != actions_.end()) a = it->second;
            else if (auto m = menus_.find(name); m != menus_.end()) a = m->second->menuAction();
            if (!a) Fail("addaction " + name + " names no action or menu");
            container->addAction(a);
        }
    }

    // Calls Loaded() in order of creation, so a container comes before the widgets inside it. By
    // then properties, menus and tab order are in place for the whole resource.
    void Finish() {
        for (QObject* o : created_)
            if (auto* pub = dynamic_cast<IPublished*>(o)) pub->Loaded();
    }

private:
    TForm& form_;
    QString source_;
    // These pointers do not own anything; the objects belong to their Qt parents. The list covers
    // this load alone, so components from an earlier resource do not get a second Loaded() from
    // Finish.
    std::vector<QObject*> created_;
    std::map<QString, QAction*> actions_;
    std::map<QString, QMenu*> menus_;
    // The QPointer turns null if its container is deleted before ResolveActions runs, which then
    // skips the entry.
    std::vector<std::pair<QPointer<QWidget>, QString>> addActions_;
};

namespace {

// Fills the caller's document, which the caller keeps for as long as it reads elements from it.
// Both malformed XML and a root other than <ui> raise an exception naming the source.
QDomElement ParseUi(const QByteArray& xml, const QString& source, QDomDocument& doc) {
    QString error;
    int line = 0, column = 0;
    if (!doc.setContent(xml, &error, &line, &column))
        throw rtl::Exception(("Form resource " + source + ": " + error + " at line " + QString::number(line))
                                 .toStdString());
    QDomElement root = doc.documentElement();
    if (root.tagName() != "ui") throw rtl::Exception(("Form resource " + source + ": not a .ui file").toStdString());
    return root;
}

// QFile opens Qt resource paths beginning with ":/" as well as files on disk, so either will do as
// a form's path.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw rtl::EOSError(("Cannot open form resource " + path + ": " + f.errorString()).toStdString());
    return f.readAll();
}

}  // namespace

void TForm::LoadFromUi(const QString& path) { LoadFromUiText(ReadFile(path), path); }

// Builds the resource's contents directly into this form. sourceName serves only for error
// messages. The components hear Loaded() from Finish before the form's own Loaded() runs, so the
// form's code finds them complete.
void TForm::LoadFromUiText(const QByteArray& xml, const QString& sourceName) {
    RegisterBuiltIns();
    QDomDocument doc;
    QDomElement root = ParseUi(xml, sourceName, doc);
    QDomElement top = root.firstChildElement("widget");
    if (top.isNull()) throw rtl::Exception(("Form resource " + sourceName + ": no top widget").toStdString());
    UiReader reader(*this, sourceName);
    reader.ReadTop(top, this, true);
    reader.ResolveActions();
    reader.ApplyTabStops(root.firstChildElement("tabstops"));
    // A menu bar of the resource heads the form's layout.
    if (layout())
        for (QObject* c : children())
            if (auto* bar = qobject_cast<QMenuBar*>(c)) {
                // Only a menu bar that is a direct child of the form is considered, and the first
                // one found is used.
                layout()->setMenuBar(bar);
                break;
            }
    reader.Finish();
    Loaded();
}

// Adds a further resource to a form. Unlike in LoadFromUi, the top element is created as a widget
// of its own, under the given parent or else the form, while its components and event bindings
// still go to this form. Putting the widget into a layout or a tab is left to the caller.
QWidget* TForm::AddUi(const QString& path, QWidget* parent) {
    RegisterBuiltIns();
    QDomDocument doc;
    QDomElement root = ParseUi(ReadFile(path), path, doc);
    QDomElement top = root.firstChildElement("widget");
    if (top.isNull()) throw rtl::Exception(("Form resource " + path + ": no top widget").toStdString());
    UiReader reader(*this, path);
    QObject* o = reader.ReadWidget(top, parent ? parent : this);
    reader.ResolveActions();
    reader.ApplyTabStops(root.firstChildElement("tabstops"));
    reader.Finish();
    // The form's Loaded() runs after each added resource too, so it can run several times in the
    // life of one form.
    Loaded();
    // Null if the top element's class is not a widget; the object then still exists as a component
    // of the form.
    return qobject_cast<QWidget*>(o);
}

}  // namespace vcl
