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
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPluginLoader>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUiLoader>
#include <QXmlStreamReader>
#include <QtTest>
#include <memory>

#include "ui/PaintBox.h"

namespace {

QByteArray FormText() {
  QFile file(QStringLiteral(QUORVEL_FORM));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

// The form's own widget, as the loader builds it: it takes the window's handlers and notes each call.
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
  QCOMPARE(saved, form);

  // uic reads both alike; the copy carries the form's file name, which the generated code names.
  QTemporaryDir folder;
  QFile copy(folder.filePath(QFileInfo(QStringLiteral(QUORVEL_FORM)).fileName()));
  QVERIFY(copy.open(QIODevice::WriteOnly));
  copy.write(saved);
  copy.close();
  const QByteArray generated = UicOf(QStringLiteral(QUORVEL_FORM));
  QVERIFY(generated.contains("class Ui_TMainForm"));
  QCOMPARE(UicOf(copy.fileName()), generated);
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

  const QStringList buttons{"SearchBtn", "ConnectBtn", "DisconnectBtn", "PlusBtn", "MinusBtn", "Init0212Btn",
                            "Init2040Btn"};
  for (const QString& button : buttons) built->findChild<QPushButton*>(button)->click();
  built->findChild<TPaintBox*>(QStringLiteral("Bild"))->grab();
  QCOMPARE(host->Called, (QStringList{"SearchBtnClick", "ConnectBtnClick", "DisconnectBtnClick", "PlusBtnClick",
                                      "MinusBtnClick", "Init0212BtnClick", "Init2040BtnClick", "BildPaint"}));
}

QTEST_MAIN(TFormTest)
#include "tst_form.moc"
