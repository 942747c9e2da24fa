// The window's form as the usual tools meet it: Qt Designer opens it and saves it unchanged, so that
// what uic makes of it stays the same; Qt's loader builds every control it names, as its class, and
// binds every handler it connects.
#include <QDesignerComponents>
#include <QDesignerFormEditorInterface>
#include <QDesignerFormEditorPluginInterface>
#include <QDesignerFormWindowInterface>
#include <QDesignerFormWindowManagerInterface>
#include <QDesignerIntegration>
#include <QDesignerWidgetBoxInterface>
#include <QAbstractButton>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QPluginLoader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUiLoader>
#include <QXmlStreamReader>
#include <QtTest>
#include <memory>

#include "ui/PaintBox.h"
#include "ui/Quorvel_Tool1F.h"

namespace {

QByteArray FormText() {
  QFile file(QStringLiteral(QUORVEL_FORM));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A form and the code uic makes of it, whichever way a Qt Designer spells an enumeration's value:
// from Qt 6.8 on with the enumeration (QFrame::Shape::NoFrame, Qt::AlignmentFlag::AlignLeft), before
// without it (QFrame::NoFrame, Qt::AlignLeft), which uic passes on as it reads it and which mean the
// same to the compiler and to the loader. Each such value is written here the older way.
QString MeaningOf(const QByteArray& text) {
  static const QRegularExpression qualified(QStringLiteral(R"(\b(\w+)::\w+::(\w+)\b)"));
  return QString::fromUtf8(text).replace(qualified, QStringLiteral("\\1::\\2"));
}

// What uic makes of a form file.
QByteArray UicOf(const QString& path) {
  QProcess uic;
  uic.start(QStringLiteral(QUORVEL_UIC), {path});
  uic.waitForFinished(-1);
  return uic.exitCode() == 0 ? uic.readAllStandardOutput() : QByteArray();
}

// Every widget the form names, with its class.
QMap<QString, QString> WidgetsIn(const QByteArray& form) {
  QMap<QString, QString> widgets;
  QXmlStreamReader xml(form);
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("widget"))
      widgets[xml.attributes().value(QLatin1String("name")).toString()] =
          xml.attributes().value(QLatin1String("class")).toString();
  return widgets;
}

// The handlers the form declares for its own widget, in its order.
QStringList HandlersIn(const QByteArray& form) {
  QStringList handlers;
  QXmlStreamReader xml(form);
  bool inSlots = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("slots")) inSlots = true;
    if (xml.isEndElement() && xml.name() == QLatin1String("slots")) inSlots = false;
    if (inSlots && xml.isStartElement() && xml.name() == QLatin1String("slot")) handlers << xml.readElementText();
  }
  return handlers;
}

// What the form connects: each sender and its handler's name, in the form's order.
QList<std::pair<QString, QString>> ConnectionsIn(const QByteArray& form) {
  QList<std::pair<QString, QString>> connections;
  QXmlStreamReader xml(form);
  QString sender;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isEndElement() && xml.name() == QLatin1String("connection")) sender.clear();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("sender")) sender = xml.readElementText();
    if (xml.name() == QLatin1String("slot") && !sender.isEmpty())
      connections.append({sender, xml.readElementText().section(QLatin1Char('('), 0, 0)});
  }
  return connections;
}

// The public slots a class declares itself, by signature.
QStringList PublicSlotsOf(const QMetaObject& meta) {
  QStringList signatures;
  for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
    if (const QMetaMethod method = meta.method(i);
        method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public)
      signatures << QString::fromLatin1(method.methodSignature());
  return signatures;
}

// The form's own widget, as the loader builds it: it takes the form's handlers and notes each call.
class THandlerHost : public QWidget {
  Q_OBJECT

 public:
  QStringList Called;

 public slots:
  void SearchBtnClick() { Called << QStringLiteral("SearchBtnClick"); }
  void ConnectBtnClick() { Called << QStringLiteral("ConnectBtnClick"); }
  void DisconnectBtnClick() { Called << QStringLiteral("DisconnectBtnClick"); }
  void PlusBtnClick() { Called << QStringLiteral("PlusBtnClick"); }
  void MinusBtnClick() { Called << QStringLiteral("MinusBtnClick"); }
  void Init0212BtnClick() { Called << QStringLiteral("Init0212BtnClick"); }
  void Init2040BtnClick() { Called << QStringLiteral("Init2040BtnClick"); }
  void BildPaint(QPainter&) { Called << QStringLiteral("BildPaint"); }
};

class TFormLoader : public QUiLoader {
 public:
  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    QWidget* widget = nullptr;
    if (!parent) widget = new THandlerHost;
    else if (className == QLatin1String("TPaintBox")) widget = new TPaintBox(parent);
    else return QUiLoader::createWidget(className, parent, name);
    widget->setObjectName(name);
    return widget;
  }
};

}  // namespace

class TFormTest : public QObject {
  Q_OBJECT

 private slots:
  void designerSavesTheFormUnchanged();
  void loaderBuildsEveryControlAndBindsEveryHandler();
};

void TFormTest::designerSavesTheFormUnchanged() {
  const QByteArray form = FormText();
  QVERIFY(!form.isEmpty());

  // Qt Designer's own editor, with the editors it starts with: connections, buddies, tab order.
  QDesignerComponents::initializeResources();
  const std::unique_ptr<QDesignerFormEditorInterface> core(QDesignerComponents::createFormEditor(nullptr));
  core->setWidgetBox(QDesignerComponents::createWidgetBox(core.get(), nullptr));
  QDesignerComponents::createTaskMenu(core.get(), core.get());
  QDesignerComponents::initializePlugins(core.get());
  core->setPropertyEditor(QDesignerComponents::createPropertyEditor(core.get(), nullptr));
  core->setObjectInspector(QDesignerComponents::createObjectInspector(core.get(), nullptr));
  core->setActionEditor(QDesignerComponents::createActionEditor(core.get(), nullptr));
  QDesignerIntegration integration(core.get());
  for (QObject* plugin : QPluginLoader::staticInstances())
    if (auto* editor = qobject_cast<QDesignerFormEditorPluginInterface*>(plugin); editor && !editor->isInitialized())
      editor->initialize(core.get());

  QDesignerFormWindowInterface* window = core->formWindowManager()->createFormWindow(nullptr);
  core->formWindowManager()->addFormWindow(window);
  QBuffer opened;
  opened.setData(form);
  QVERIFY(opened.open(QIODevice::ReadOnly));
  QString error;
  QVERIFY2(window->setContents(&opened, &error), qPrintable(error));
  const QByteArray saved = window->contents().toUtf8();
  QCOMPARE(MeaningOf(saved), MeaningOf(form));

  // uic reads both alike; the copy carries the form's file name, which the generated code names.
  QTemporaryDir folder;
  QFile copy(folder.filePath(QFileInfo(QStringLiteral(QUORVEL_FORM)).fileName()));
  QVERIFY(copy.open(QIODevice::WriteOnly));
  copy.write(saved);
  copy.close();
  const QByteArray generated = UicOf(QStringLiteral(QUORVEL_FORM));
  QVERIFY(generated.contains("class Ui_TMainForm"));
  QCOMPARE(MeaningOf(UicOf(copy.fileName())), MeaningOf(generated));
  delete window;
}

void TFormTest::loaderBuildsEveryControlAndBindsEveryHandler() {
  // A handler the form connects but the window lacks shows up as a failed connection.
  QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect|unable to create")));
  const QByteArray form = FormText();
  QBuffer buffer;
  buffer.setData(form);
  QVERIFY(buffer.open(QIODevice::ReadOnly));
  TFormLoader loader;
  const std::unique_ptr<QWidget> built(loader.load(&buffer));
  QVERIFY2(built, qPrintable(loader.errorString()));
  auto* host = qobject_cast<THandlerHost*>(built.get());
  QVERIFY(host);

  const QMap<QString, QString> widgets = WidgetsIn(form);
  QCOMPARE(widgets.value(QStringLiteral("TMainForm")), QStringLiteral("QWidget"));
  QCOMPARE(widgets.size(), 14);
  for (auto widget = widgets.begin(); widget != widgets.end(); ++widget) {
    const QWidget* control = widget.key() == QLatin1String("TMainForm") ? built.get()
                                                                       : built->findChild<QWidget*>(widget.key());
    QVERIFY2(control, qPrintable(widget.key()));
    if (control != built.get()) QCOMPARE(control->metaObject()->className(), widget.value());
  }
  // The poll timer is made beside the form, not in it.
  QCOMPARE(built->findChildren<QTimer*>().size(), 0);
  QVERIFY(!form.contains("QTimer"));

  // Every handler the form declares is one of the window's, and the host here takes exactly those.
  const QStringList handlers = HandlersIn(form);
  QVERIFY(!handlers.isEmpty());
  const QStringList windowHandlers = PublicSlotsOf(TMainForm::staticMetaObject);
  for (const QString& handler : handlers) QVERIFY2(windowHandlers.contains(handler), qPrintable(handler));
  QCOMPARE(PublicSlotsOf(THandlerHost::staticMetaObject), handlers);

  // Each control the form connects reaches its handler: a button clicked, the drawing painted.
  const QList<std::pair<QString, QString>> connections = ConnectionsIn(form);
  QCOMPARE(connections.size(), handlers.size());
  QStringList expected;
  for (const auto& [sender, handler] : connections) {
    QWidget* control = built->findChild<QWidget*>(sender);
    QVERIFY2(control, qPrintable(sender));
    if (auto* button = qobject_cast<QAbstractButton*>(control)) button->click();
    else control->grab();
    expected << handler;
  }
  QCOMPARE(host->Called, expected);
}

QTEST_MAIN(TFormTest)
#include "tst_form.moc"
