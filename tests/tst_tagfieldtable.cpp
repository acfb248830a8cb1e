/*
 * Tests the field table shared by the tag layer and the item model, and the read and write rules
 * that TagHandler applies through it. MemoryHandler answers TagHandler's storage calls from one or
 * two QMaps. This lets fieldValue and setFieldValue be checked against plain key=value stores
 * built by storeOf, with no file opened. The data-driven tests give a field, a stored text and a
 * value. They compare what is read, or the whole store after a write, and secondStore checks how a
 * second format is read and cleared.
 */
#include "model/id3tagitemfields.h"
#include "tags/tagfieldtable.h"
#include "tags/taghandler.h"
#include "testsupport.h"

#include <QMap>
#include <QtTest>

#include <set>
#include <string>

using kst::FieldId;
using kst::KeyFormat;

namespace {

// A handler over an in-memory Xiph-like store (two stores when withSecond is set), to check
// the rules for alternative keys, totals and clearing without a file.
class MemoryHandler : public kst::TagHandler
{
public:
    // The base gets nullptr. Every read and write is answered by the maps here.
    explicit MemoryHandler(bool secondStore = false) : kst::TagHandler(nullptr), withSecond(secondStore) {}

    QMap<QString, QString> store;  // the Xiph store
    QMap<QString, QString> second; // an Id3v2 store read after it
    // formats lists Id3v2, and so the second store, only when this is set.
    bool withSecond;

protected:
    QList<KeyFormat> formats() const override
    {
        // Xiph comes first in the list; secondStore relies on this order to have the Xiph store
        // win over the Id3v2 one.
        return withSecond ? QList<KeyFormat>{KeyFormat::Xiph, KeyFormat::Id3v2} : QList<KeyFormat>{KeyFormat::Xiph};
    }
    // Any format other than Xiph maps to the second store.
    const QMap<QString, QString> &of(KeyFormat format) const { return format == KeyFormat::Xiph ? store : second; }
    QMap<QString, QString> &of(KeyFormat format) { return format == KeyFormat::Xiph ? store : second; }
    bool has(KeyFormat format, const char *key) const override { return of(format).contains(QLatin1String(key)); }
    QString read(KeyFormat format, const char *key) const override { return of(format).value(QLatin1String(key)); }
    // An empty value removes the key, so a cleared field leaves no "KEY=" entry behind and
    // whole-store comparisons stay exact.
    void write(KeyFormat format, const char *key, const QString &value) override
    {
        if (value.isEmpty())
            of(format).remove(QLatin1String(key));
        else
            of(format).insert(QLatin1String(key), value);
    }
    void remove(KeyFormat format, const char *key) override { of(format).remove(QLatin1String(key)); }
    // Covers are not kept. hasFile returns true so that the base treats the handler as having a
    // file to work on.
    void writeCover(const QString &) override {}
    bool hasFile() const override { return true; }
};

using Store = QMap<QString, QString>;

// Builds a store from text such as "A=1;B=2". Empty pieces are skipped. The key is the text before
// the first '=' and the value is everything after it, so "A=b=c" gives A → "b=c". A repeated key
// keeps its last value.
Store storeOf(const QString &text)
{
    Store result;
    for (const QString &pair : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        result.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return result;
}

} // namespace

class TestTagFieldTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    // The tag layer's rows and the item's rows are in FieldId order, so either can be walked
    // and indexed by id; every key is unique.
    void tablesFollowFieldOrder()
    {
        const auto &tags = kst::TagFieldTable::fields();
        const auto &items = ID3TagItemFields::fields();
        QCOMPARE(tags.size(), items.size());
        // ReleaseDate is the last id, so the number of rows is its value plus one.
        QCOMPARE(tags.size(), size_t(FieldId::ReleaseDate) + 1);
        std::set<std::string> keys;
        for (size_t i = 0; i < tags.size(); ++i) {
            QCOMPARE(int(tags[i].id), int(i));
            QCOMPARE(int(items[i].id), int(i));
            // set::insert returns false in second for a key already seen, which catches duplicate
            // keys.
            QVERIFY(keys.insert(tags[i].key).second);
            // find accepts the key in upper case and returns the row's own address.
            QCOMPARE(kst::TagFieldTable::find(QString::fromLatin1(tags[i].key).toUpper()), &tags[i]);
        }
        // An unknown name gives null.
        QVERIFY(!kst::TagFieldTable::find(QStringLiteral("nosuchfield")));
    }

    // Every extended field has a place in every format (WAV keeps no cover), and no format
    // lists a key twice for one field.
    void everyExtendedFieldHasAPlace()
    {
        for (const kst::TagFieldInfo &field : kst::TagFieldTable::fields()) {
            for (int f = 0; f < kst::KeyFormatCount; ++f) {
                const kst::FieldKeys &keys = field.keys[f];
                // A cover in the RiffInfo format is the one extended case allowed to have no write
                // key.
                if (field.extended && !(field.id == FieldId::Cover && f == int(KeyFormat::RiffInfo)))
                    QVERIFY2(keys.write, field.key);
                std::set<std::string> seen;
                // Synonyms, fallbacks, totals and the write key share one set, so a key listed in
                // two roles fails as well.
                for (const auto *list : {&keys.synonyms, &keys.fallbacks, &keys.totals}) {
                    for (const char *key : *list)
                        QVERIFY2(seen.insert(key).second, key);
                }
                if (keys.write)
                    QVERIFY2(seen.insert(keys.write).second, keys.write);
            }
        }
    }

    void itemValues_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readBack");
        for (const ID3TagItemFields::Field &field : ID3TagItemFields::fields()) {
            // Each row is named after the tag table's key for the field.
            const QString name = QString::fromLatin1(kst::TagFieldTable::field(field.id).key);
            if (field.id == FieldId::Year) {
                QTest::newRow("year") << int(field.id) << QStringLiteral("1999") << QStringLiteral("1999");
                QTest::newRow("year none") << int(field.id) << QString() << QString();
                // Year holds a number. A negative value reads back empty, and so does no value.
                QTest::newRow("year negative") << int(field.id) << QStringLiteral("-4") << QString();
            } else {
                // The other fields get a text with a non-ASCII letter, to check that it comes back
                // unchanged.
                QTest::newRow(qPrintable(name)) << int(field.id) << name + QStringLiteral(" välue") << name + QStringLiteral(" välue");
            }
        }
    }

    // Each row reaches its own member and no other.
    void itemValues()
    {
        QFETCH(int, id);
        QFETCH(QString, text);
        QFETCH(QString, readBack);
        ID3TagItem item;
        // The value is set on a new item. Every other field must stay empty, so a field mapped to
        // the wrong member fails here.
        ID3TagItemFields::setValue(item, FieldId(id), text);
        QCOMPARE(ID3TagItemFields::value(item, FieldId(id)), readBack);
        for (const ID3TagItemFields::Field &other : ID3TagItemFields::fields()) {
            if (int(other.id) != id)
                QVERIFY(ID3TagItemFields::value(item, other.id).isEmpty());
        }
        // Each field also needs a non-empty label.
        QVERIFY(!ID3TagItemFields::label(FieldId(id)).isEmpty());
    }

    void readRules_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown"); // "<null>" for none
        auto row = [](const char *name, FieldId id, const char *stored, const char *shown) {
            QTest::newRow(name) << int(id) << QString::fromUtf8(stored) << QString::fromUtf8(shown);
        };
        // For AlbumArtist, the write key ALBUMARTIST wins over its synonym, the synonym is read
        // when it is alone, and an unrelated key gives null.
        row("write key", FieldId::AlbumArtist, "ALBUMARTIST=A;ALBUM ARTIST=B", "A");
        row("synonym", FieldId::AlbumArtist, "ALBUM ARTIST=B", "B");
        row("absent", FieldId::AlbumArtist, "ARTIST=X", "<null>");
        // Composer's fallback PERFORMER is read only when COMPOSER is absent.
        row("fallback after the write key", FieldId::Composer, "COMPOSER=C;PERFORMER=P", "C");
        row("fallback alone", FieldId::Composer, "PERFORMER=P", "P");
        // When both synonyms are present, ORGANIZATION is read and LABEL is not.
        row("first synonym wins", FieldId::Publisher, "ORGANIZATION=O;LABEL=L", "O");
        // A separate total is joined to the number, so 3 and 12 give "3/12". TOTALDISCS is a
        // second total key for Disc.
        row("total apart", FieldId::Track, "TRACKNUMBER=3;TRACKTOTAL=12", "3/12");
        row("second total key", FieldId::Disc, "DISCNUMBER=1;TOTALDISCS=2", "1/2");
        row("total already joined", FieldId::Track, "TRACKNUMBER=3/12;TRACKTOTAL=12", "3/12");
        // A number that already holds a slash is not joined again, and a total with no number
        // reads as null.
        row("total without number", FieldId::Track, "TRACKTOTAL=12", "<null>");
    }

    void readRules()
    {
        QFETCH(int, id);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        MemoryHandler handler;
        handler.store = storeOf(stored);
        // An absent field gives a null QVariant, which is compared as the text "<null>".
        const QVariant value = handler.fieldValue(FieldId(id));
        QCOMPARE(value.isNull() ? QStringLiteral("<null>") : value.toString(), shown);
    }

    void writeRules_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("after");
        auto row = [](const char *name, FieldId id, const char *stored, const char *value, const char *after) {
            QTest::newRow(name) << int(id) << QString::fromUtf8(stored) << QString::fromUtf8(value)
                                << QString::fromUtf8(after);
        };
        row("new field", FieldId::Lyrics, "", "La", "LYRICS=La");
        // A synonym already present is rewritten together with the write key; a synonym that is
        // absent is not created.
        row("synonym kept in step", FieldId::AlbumArtist, "ALBUM ARTIST=Old", "New", "ALBUM ARTIST=New;ALBUMARTIST=New");
        row("absent synonym not added", FieldId::AlbumArtist, "ALBUMARTIST=Old", "New", "ALBUMARTIST=New");
        // A fallback key is never written to, but clearing the field removes it along with the
        // write key.
        row("fallback left alone", FieldId::Composer, "PERFORMER=P", "New", "COMPOSER=New;PERFORMER=P");
        row("clear every key", FieldId::Composer, "COMPOSER=C;PERFORMER=P", "", "");
        // Clearing removes the write key and every synonym, and leaves unrelated keys such as
        // ARTIST.
        row("clear synonyms", FieldId::Publisher, "PUBLISHER=A;ORGANIZATION=B;LABEL=C;ARTIST=X", "", "ARTIST=X");
        // "4/13" is split when a total key already exists, and the total goes to that same key,
        // here TOTALTRACKS. With no total key the value stays joined, and a value with no slash
        // removes the total key.
        row("total written back", FieldId::Track, "TRACKNUMBER=3;TOTALTRACKS=12", "4/13", "TOTALTRACKS=13;TRACKNUMBER=4");
        row("total removed", FieldId::Track, "TRACKNUMBER=3;TRACKTOTAL=12", "4", "TRACKNUMBER=4");
        row("total with nothing apart", FieldId::Disc, "DISCNUMBER=1", "2/3", "DISCNUMBER=2/3");
        row("clear number and total", FieldId::Disc, "DISCNUMBER=1;DISCTOTAL=2", "", "");
    }

    void writeRules()
    {
        QFETCH(int, id);
        QFETCH(QString, stored);
        QFETCH(QString, value);
        QFETCH(QString, after);
        MemoryHandler handler;
        handler.store = storeOf(stored);
        // The whole store is compared, so any extra or left-over key fails the row.
        handler.setFieldValue(FieldId(id), value);
        QCOMPARE(handler.store, storeOf(after));
        // A written value reads back as given, and an empty one reads back as null.
        if (!value.isEmpty())
            QCOMPARE(handler.fieldValue(FieldId(id)).toString(), value);
        else
            QVERIFY(handler.fieldValue(FieldId(id)).isNull());
    }

    // With a second store (a WAV file's ID3v2 chunk behind its INFO chunk): read when the
    // first lacks the field, never written, but cleared with the field.
    void secondStore()
    {
        MemoryHandler handler(true);
        // Only the Id3v2 store has the field, under its own key TCOM, so the read falls through to
        // it.
        handler.second = storeOf(QStringLiteral("TCOM=Second"));
        QCOMPARE(handler.fieldValue(FieldId::Composer).toString(), QStringLiteral("Second"));
        // The write goes to the Xiph store only. The second store keeps its old value, and the
        // Xiph value now wins on read.
        handler.setFieldValue(FieldId::Composer, QStringLiteral("First"));
        QCOMPARE(handler.store, storeOf(QStringLiteral("COMPOSER=First")));
        QCOMPARE(handler.second, storeOf(QStringLiteral("TCOM=Second")));
        QCOMPARE(handler.fieldValue(FieldId::Composer).toString(), QStringLiteral("First"));
        // Clearing the field empties both stores.
        handler.setFieldValue(FieldId::Composer, QString());
        QVERIFY(handler.store.isEmpty());
        QVERIFY(handler.second.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTagFieldTable)
#include "tst_tagfieldtable.moc"
