// The floor any Qt 6 Widgets program pays on this desktop: one window showing
// one line of Chinese text, nothing else. bench/idle_cost.sh measures its
// memory beside the program's in the same run.

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("今天的工作记忆已经保存。"));
    label.setWindowTitle(QStringLiteral("bare Qt window"));
    label.setContentsMargins(16, 16, 16, 16);
    label.move(20, 640);
    label.show();
    return application.exec();
}
