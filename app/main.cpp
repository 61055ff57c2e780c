#include <QApplication>
#include <QMainWindow>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("ZChange");
    QMainWindow window;
    window.setWindowTitle("ZChange");
    window.setCentralWidget(new QLabel("ZChange"));
    window.resize(900, 600);
    window.show();
    return app.exec();
}
