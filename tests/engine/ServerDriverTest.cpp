// What only the server driver has: its configuration, the tables as the server keeps them, and
// what other sessions of the server see.
#include "EngineTestSupport.h"
#include "engine/PgConnection.h"

namespace ws::engine::test {

class ServerDriverTest : public EngineTest {
protected:
    ServerDriverTest() { m_Driver = Driver::Server; }

    // A session of another program on the same tables.
    std::string Query(const std::string& sql) {
        PgConnection office;
        EXPECT_EQ(office.Connect(ServerConnInfo()), esOk);
        PgResult result = office.Exec(sql);
        EXPECT_TRUE(result.Ok()) << sql << ": " << result.Message();
        return result.Ok() && result.Rows() > 0 ? result.Text(0, 0) : std::string();
    }

    static std::string Context() {
        std::string all;
        for (const ErrorEntry& entry : LastErrorEntries())
            all += entry.context + "\n";
        return all;
    }
};

TEST_F(ServerDriverTest, PasswordsNeverComeFromTheAliasAndBadConnectionsSaySo) {
    hDatabase db = 0;
    ASSERT_EQ(
        AddSessionAlias("WithPassword", "POSTGRES", {{"CONNINFO", ServerConnInfo() + " password=secret"}}),
        esOk);
    EXPECT_EQ(OpenDatabase("WithPassword", OpenMode::ReadWrite, ShareMode::Shared, db), esInvalidParameter);
    EXPECT_NE(Context().find(".pgpass"), std::string::npos) << Context();
    ASSERT_EQ(AddSessionAlias("AsUri", "POSTGRES", {{"CONNINFO", "postgresql://yard:secret@localhost/jobs"}}),
              esOk);
    EXPECT_EQ(OpenDatabase("AsUri", OpenMode::ReadWrite, ShareMode::Shared, db), esInvalidParameter);
    ASSERT_EQ(AddSessionAlias("Garbled", "POSTGRES", {{"CONNINFO", "host='unterminated"}}), esOk);
    EXPECT_EQ(OpenDatabase("Garbled", OpenMode::ReadWrite, ShareMode::Shared, db), esInvalidParameter);

    // No server there: the open of a table fails with the server's own message.
    ASSERT_EQ(AddSessionAlias("Nowhere", "POSTGRES", {{"CONNINFO", "host=" + m_Dir + " port=1 user=yard"}}),
              esOk);
    ASSERT_EQ(OpenDatabase("Nowhere", OpenMode::ReadWrite, ShareMode::Shared, db), esOk);
    hCursor cursor = 0;
    EXPECT_EQ(OpenTable(db, "Jobs.DB", "", "", OpenMode::ReadWrite, ShareMode::Shared, cursor), esIOError);
    EXPECT_NE(Context().find("Database server:"), std::string::npos) << Context();
    EXPECT_EQ(OpenTable(m_Db, "Missing.DB", "", "", OpenMode::ReadWrite, ShareMode::Shared, cursor),
              esTableNotFound);
    EXPECT_EQ(CreateTable(m_Db, JobsSpec()), esTableExists);
}

TEST_F(ServerDriverTest, TablesAreServerTablesWithTheirIndexesAndIdentities) {
    EXPECT_EQ(
        Query("SELECT count(*) FROM pg_indexes WHERE tablename = 'Jobs' AND indexname = 'Jobs.iDueDateA'"),
        "1");
    EXPECT_EQ(Query("SELECT data_type FROM information_schema.columns WHERE table_name = 'Jobs' AND "
                    "column_name = 'DueDate'"),
              "integer");
    // Letter case and the ".DB" of a file name do not matter.
    hCursor lower = 0;
    ASSERT_EQ(OpenTable(m_Db, "jobs", "", "", OpenMode::ReadOnly, ShareMode::Shared, lower), esOk);
    CursorProps props;
    ASSERT_EQ(GetCursorProps(lower, props), esOk);
    EXPECT_EQ(props.tableName, "Jobs");

    // Row ids are never given twice, also after the last rows were deleted, and also for a
    // table without an autoincrement field.
    TableSpec plain;
    plain.name = "Plain.DB";
    plain.fields = {Field("Name", FieldType::ZString, 20)};
    ASSERT_EQ(CreateTable(m_Db, plain), esOk);
    for (const char* table : {"Jobs.DB", "Plain.DB"}) {
        SCOPED_TRACE(table);
        hCursor cursor = 0;
        ASSERT_EQ(OpenTable(m_Db, table, "", "", OpenMode::ReadWrite, ShareMode::Shared, cursor), esOk);
        auto record = NewRecord(cursor);
        std::vector<std::int64_t> ids;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(InitRecord(cursor, record.data()), esOk);
            ASSERT_EQ(PutValue(cursor, 1 + (std::string(table) == "Jobs.DB" ? 2 : 0), record.data(),
                               "R" + std::to_string(i)),
                      esOk);
            ASSERT_EQ(InsertRecord(cursor, LockType::None, record.data()), esOk);
            std::int64_t id = 0;
            std::memcpy(&id, record.data(), sizeof id);
            ids.push_back(id);
            if (i == 1) {
                ASSERT_EQ(DeleteRecord(cursor), esOk);
                ASSERT_EQ(SetToEnd(cursor), esOk);
                ASSERT_EQ(GetPriorRecord(cursor, LockType::None, record.data()), esOk);
                ASSERT_EQ(DeleteRecord(cursor), esOk);
            }
        }
        EXPECT_LT(ids[0], ids[1]);
        EXPECT_LT(ids[1], ids[2]);
    }
}

TEST_F(ServerDriverTest, AnUnchangedRewriteWritesNothingAndAChangeOnlyItsFields) {
    const hCursor cursor = Open();
    AddJob(cursor, "Adams", 738005);
    auto record = NewRecord(cursor);
    ASSERT_TRUE(Seek(cursor, "Adams", record));
    const std::string version = Query("SELECT xmin::text FROM \"Jobs\"");
    ASSERT_EQ(GetRecord(cursor, LockType::Write, record.data()), esOk);
    ASSERT_EQ(ModifyRecord(cursor, record.data(), true), esOk);
    EXPECT_EQ(Query("SELECT xmin::text FROM \"Jobs\""), version); // no new row version: nothing written

    // Another program renames the job meanwhile; our change of the priority keeps its name.
    ASSERT_EQ(GetRecord(cursor, LockType::Write, record.data()), esOk);
    Query("UPDATE \"Jobs\" SET \"Name\" = 'Abbot' RETURNING 1");
    ASSERT_EQ(PutValue(cursor, fPriority, record.data(), 3), esOk);
    ASSERT_EQ(ModifyRecord(cursor, record.data(), true), esOk);
    EXPECT_EQ(Query("SELECT \"Name\" || '/' || \"Priority\" FROM \"Jobs\""), "Abbot/3");
    EXPECT_EQ(NameOf(cursor, record), "Abbot");
}

TEST_F(ServerDriverTest, ALockIsTheSessionsSeenByOthersAndNamesTheTableWhenRefused) {
    const hCursor cursor = Open();
    AddJob(cursor, "Adams", 738005);
    auto record = NewRecord(cursor);
    ASSERT_TRUE(Seek(cursor, "Adams", record));
    ASSERT_EQ(GetRecord(cursor, LockType::Write, record.data()), esOk);
    EXPECT_EQ(Query("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND objid = " +
                    std::to_string(std::get<std::int32_t>([&] {
                        Value v;
                        GetValue(cursor, fIndex, record.data(), v);
                        return v;
                    }()))),
              "1");
    const hCursor other = Open();
    auto mine = NewRecord(other);
    ASSERT_TRUE(Seek(other, "Adams", mine));
    EXPECT_EQ(GetRecord(other, LockType::Write, mine.data()), esRecordLocked);
    EXPECT_NE(Context().find("Table: Jobs"), std::string::npos) << Context();
    ASSERT_EQ(ReleaseLock(cursor, false), esOk);
    EXPECT_EQ(GetRecord(other, LockType::Write, mine.data()), esOk);
}

} // namespace ws::engine::test

namespace ws::engine::test {

TEST_F(ServerDriverTest, ASessionTheServerEndedFailsOneCallAndTheNextOneWorksAgain) {
    const hCursor cursor = Open("iDueDateA");
    AddJob(cursor, "Adams", 738005);
    AddJob(cursor, "Baker", 738006);
    auto record = NewRecord(cursor);
    ASSERT_TRUE(Seek(cursor, "Adams", record));
    ASSERT_EQ(GetRecord(cursor, LockType::Write, record.data()), esOk);
    // The server ends every session but the office's own (a restart does the same).
    Query("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND "
          "backend_type = 'client backend'");
    EXPECT_EQ(GetNextRecord(cursor, LockType::None, record.data()), esIOError);
    EXPECT_NE(Context().find("Database server:"), std::string::npos) << Context();
    // The next call has a new session; the position is kept, the old session's lock is gone.
    ASSERT_EQ(GetNextRecord(cursor, LockType::None, record.data()), esOk);
    EXPECT_EQ(NameOf(cursor, record), "Baker");
    ASSERT_EQ(GetPriorRecord(cursor, LockType::None, record.data()), esOk);
    bool locked = true;
    ASSERT_EQ(IsRecordLocked(cursor, locked), esOk);
    EXPECT_FALSE(locked);
    const hCursor other = Open();
    auto mine = NewRecord(other);
    ASSERT_TRUE(Seek(other, "Adams", mine));
    EXPECT_EQ(GetRecord(other, LockType::Write, mine.data()), esOk);
    EXPECT_EQ(GetRecord(cursor, LockType::Write, record.data()), esRecordLocked);
}

} // namespace ws::engine::test
