/*
 * Checks parseFormatList against a table in which each row pairs the raw bytes of a list with the
 * items expected from them. QTest fills the table from parse_data, then runs parse once a row, so
 * a new case needs only a new row.
 */
#include "window/format_list.h"

#include <QTest>

class FormatListTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void FormatListTest::parse_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("three lines") << QByteArray("JPG\nBMP\nGIF") << QStringList{"JPG", "BMP", "GIF"};
    QTest::newRow("comma on a line") << QByteArray("JPG,BMP\n") << QStringList{"JPG", "BMP"};
    QTest::newRow("CRLF") << QByteArray("JPG\r\nBMP\r\n") << QStringList{"JPG", "BMP"};
    QTest::newRow("quoted") << QByteArray("\"JPG\"\n\"BMP\"") << QStringList{"JPG", "BMP"};
    QTest::newRow("comma inside quotes") << QByteArray("\"A,B\",C") << QStringList{"A,B", "C"};
    QTest::newRow("spaces around unquoted items")
        << QByteArray("  JPG ,\tBMP  \n") << QStringList{"JPG", "BMP"};
    QTest::newRow("spaces kept inside quotes") << QByteArray("\" J \"") << QStringList{" J "};
    QTest::newRow("blank lines and empty items")
        << QByteArray("\n\nJPG,,\n \n,\"\",BMP\n\n") << QStringList{"JPG", "BMP"};
    QTest::newRow("order and duplicates kept")
        << QByteArray("GIF\nJPG\nGIF") << QStringList{"GIF", "JPG", "GIF"};
    QTest::newRow("unbalanced quote ends with its line")
        << QByteArray("\"JPG\nBMP") << QStringList{"JPG", "BMP"};
    QTest::newRow("text after closing quote ignored")
        << QByteArray("\"JPG\"xx,BMP") << QStringList{"JPG", "BMP"};
    QTest::newRow("UTF-8 kept") << QByteArray("JPÉG\n") << QStringList{"JPÉG"};
    QTest::newRow("byte order mark dropped") << QByteArray("\xEF\xBB\xBFJPG") << QStringList{"JPG"};
    // Neither C9 before a G nor a lone 80 is valid UTF-8, so the bytes are expected to be read as
    // Windows-1252, where they are É and €.
    QTest::newRow("Windows-1252 bytes") << QByteArray("JP\xC9G,\x80") << QStringList{"JPÉG", "€"};
    // C3 opens a two-byte UTF-8 sequence that never gets its second byte; read as Windows-1252 it
    // is Ã.
    QTest::newRow("truncated UTF-8 sequence") << QByteArray("A\xC3") << QStringList{"AÃ"};
    QTest::newRow("empty") << QByteArray() << QStringList{};
    // The length is given because the constructor would otherwise stop at the first NUL; 11 takes
    // in the literal's own terminator, which stands after the last line end.
    QTest::newRow("NUL bytes dropped")
        << QByteArray("J\0G,PNG\0\0\n", 11) << QStringList{"JG", "PNG"};
    QTest::newRow("only NUL bytes") << QByteArray("\0\0\0", 3) << QStringList{};
}

void FormatListTest::parse() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, items);
    QStringList parsed;
    for (const std::string& item :
         parseFormatList(std::string_view(bytes.data(), std::size_t(bytes.size()))))
        parsed.append(QString::fromStdString(item));
    QCOMPARE(parsed, items);
}

QTEST_APPLESS_MAIN(FormatListTest)

#include "format_list_test.moc"
