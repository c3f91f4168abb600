-- The job log template of the programs before they recorded each row's submit day (no
-- HLV_SubmitDays, day views without it), as it was built: job_days.sql put in its place.
-- Logs made from it are brought up to date by the programs that open them.
-- The template job log. Every new job log is a copy of the database built from this file;
-- the programs never create tables or views themselves.
--
-- Values arrive as text; an empty text is stored as NULL. Page fields hold whole numbers
-- read back by their leading digits. HLV_Audit."Time" is local time as
-- 'yyyy-MM-dd HH:mm:ss'.

PRAGMA user_version = 1;

CREATE TABLE HLV_Log (
    "TransactionID"  TEXT,
    "Server"         TEXT,
    "Queue"          TEXT,
    "Description"    TEXT,
    "Computer"       TEXT,
    "User"           TEXT,
    "Name"           TEXT,
    "Priority"       TEXT,
    "Time Submitted" TEXT,
    "Pages"          TEXT,
    "Size"           TEXT,
    "Deleted"        TEXT,
    "Deleted Pages"  TEXT,
    "Resumed"        TEXT,
    "Printed Pages"  TEXT,
    "HLV User"       TEXT,
    "HLV Computer"   TEXT,
    "Comments"       TEXT
);
-- One row per job: writers look the key up before every field they write.
CREATE UNIQUE INDEX HLV_Log_TransactionID ON HLV_Log ("TransactionID");

CREATE TABLE HLV_Audit (
    "Time"         DATETIME,
    "Action"       TEXT,
    "Description"  TEXT,
    "HLV User"     TEXT,
    "HLV Computer" TEXT
);
CREATE INDEX HLV_Audit_Time ON HLV_Audit ("Time");

-- The order of day, month and year ('dmy', 'mdy' or 'ymd') of each form of "Time Submitted"
-- text that a program wrote into this log (the form: see job_days.sql). The views that work
-- by day read a date in the order its form was written in, whatever the reader's locale.
CREATE TABLE HLV_DateForms (
    "Form"  TEXT NOT NULL,
    "Order" TEXT NOT NULL,
    PRIMARY KEY ("Form", "Order")
) WITHOUT ROWID;

-- Jobs = rows, Pages = total pages, Deleted = pages of deleted jobs, Printed = pages of
-- released jobs that were not deleted afterwards (as the statistics count them).

CREATE VIEW LogUserReport AS
WITH jobs AS (SELECT *,
           COALESCE(CAST(Pages AS INTEGER), 0) AS PageCount,
           COALESCE(CAST("Deleted Pages" AS INTEGER), 0) AS DeletedCount,
           CASE WHEN COALESCE("Deleted Pages", '') = '' THEN COALESCE(CAST("Printed Pages" AS INTEGER), 0)
                ELSE 0 END AS PrintedCount
    FROM HLV_Log)
SELECT "User" AS "User", COUNT(*) AS Jobs, SUM(PageCount) AS Pages, SUM(DeletedCount) AS Deleted, SUM(PrintedCount) AS Printed
FROM jobs
GROUP BY "User" COLLATE NOCASE
ORDER BY "User" COLLATE NOCASE;

CREATE VIEW LogPrinterReport AS
WITH jobs AS (SELECT *,
           COALESCE(CAST(Pages AS INTEGER), 0) AS PageCount,
           COALESCE(CAST("Deleted Pages" AS INTEGER), 0) AS DeletedCount,
           CASE WHEN COALESCE("Deleted Pages", '') = '' THEN COALESCE(CAST("Printed Pages" AS INTEGER), 0)
                ELSE 0 END AS PrintedCount
    FROM HLV_Log)
SELECT "Server" AS "Server", "Queue" AS "Queue", COUNT(*) AS Jobs, SUM(PageCount) AS Pages, SUM(DeletedCount) AS Deleted, SUM(PrintedCount) AS Printed
FROM jobs
GROUP BY "Server" COLLATE NOCASE, "Queue" COLLATE NOCASE
ORDER BY "Server" COLLATE NOCASE, "Queue" COLLATE NOCASE;

CREATE VIEW LogQueueManagersReport AS
WITH jobs AS (SELECT *,
           COALESCE(CAST(Pages AS INTEGER), 0) AS PageCount,
           COALESCE(CAST("Deleted Pages" AS INTEGER), 0) AS DeletedCount,
           CASE WHEN COALESCE("Deleted Pages", '') = '' THEN COALESCE(CAST("Printed Pages" AS INTEGER), 0)
                ELSE 0 END AS PrintedCount
    FROM HLV_Log)
SELECT "HLV Computer" AS "HLV Computer", "HLV User" AS "HLV User", COUNT(*) AS Jobs, SUM(PageCount) AS Pages, SUM(DeletedCount) AS Deleted, SUM(PrintedCount) AS Printed
FROM jobs
WHERE "HLV Computer" IS NOT NULL OR "HLV User" IS NOT NULL
GROUP BY "HLV Computer" COLLATE NOCASE, "HLV User" COLLATE NOCASE
ORDER BY "HLV Computer" COLLATE NOCASE, "HLV User" COLLATE NOCASE;

CREATE VIEW LogTodayReport AS
WITH
    -- The submit times read, by row.
    submitted AS (SELECT rowid AS RowNo, "Time Submitted" AS Submitted FROM HLV_Log WHERE "Time Submitted" IS NOT NULL),
    -- Every digit turned into '9': runs of digits are then found with instr and ltrim.
    m AS MATERIALIZED (SELECT RowNo, Text,
                 replace(replace(replace(replace(replace(replace(replace(replace(replace(Text,
                     '0', '9'), '1', '9'), '2', '9'), '3', '9'), '4', '9'), '5', '9'), '6', '9'), '7', '9'),
                     '8', '9') AS Mask
          -- Arabic-Indic and Persian digits read as the digits they are.
          FROM (SELECT RowNo,
                       replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(trim(Submitted),
                           '٠', '0'), '١', '1'), '٢', '2'), '٣', '3'), '٤', '4'),
                           '٥', '5'), '٦', '6'), '٧', '7'), '٨', '8'), '٩', '9'),
                           '۰', '0'), '۱', '1'), '۲', '2'), '۳', '3'), '۴', '4'),
                           '۵', '5'), '۶', '6'), '۷', '7'), '۸', '8'), '۹', '9') AS Text
                FROM submitted)),
    r1 AS MATERIALIZED (SELECT *, instr(Mask, '9') AS A1 FROM m),
    l1 AS MATERIALIZED (SELECT *, length(substr(Mask, A1)) - length(ltrim(substr(Mask, A1), '9')) AS L1 FROM r1 WHERE A1 > 0),
    r2 AS MATERIALIZED (SELECT *, A1 + L1 - 1 + instr(substr(Mask, A1 + L1), '9') AS A2 FROM l1
           WHERE instr(substr(Mask, A1 + L1), '9') > 0),
    l2 AS MATERIALIZED (SELECT *, length(substr(Mask, A2)) - length(ltrim(substr(Mask, A2), '9')) AS L2 FROM r2),
    r3 AS MATERIALIZED (SELECT *, A2 + L2 - 1 + instr(substr(Mask, A2 + L2), '9') AS A3 FROM l2
           WHERE instr(substr(Mask, A2 + L2), '9') > 0),
    l3 AS MATERIALIZED (SELECT *, length(substr(Mask, A3)) - length(ltrim(substr(Mask, A3), '9')) AS L3 FROM r3),
    f AS MATERIALIZED (SELECT RowNo,
                 substr(Mask, 1, A1 - 1) || CASE WHEN L1 > 1 AND substr(Text, A1, 1) = '0' THEN '0' ELSE '9' END ||
                     substr(Mask, A1 + 1, A2 - A1 - 1) ||
                     CASE WHEN L2 > 1 AND substr(Text, A2, 1) = '0' THEN '0' ELSE '9' END ||
                     substr(Mask, A2 + 1) AS Form,
                 substr(Text, A1, L1) AS F1, substr(Text, A2, L2) AS F2, substr(Text, A3, L3) AS F3,
                 substr(Text, A1 + L1, 1) AS Sep,
                 CASE WHEN trim(substr(Text, A3 + L3)) = '' THEN 'none'
                      WHEN substr(Text, A3 + L3) GLOB '*[A-Za-z]*' THEN '12h'
                      ELSE '24h' END AS Clock
          FROM l3),
    -- Rows with the year last, and what each of them proves about the order of its form.
    yl AS MATERIALIZED (SELECT *, CAST(F1 AS INTEGER) AS N1, CAST(F2 AS INTEGER) AS N2 FROM f
           WHERE length(F3) = 4 AND length(F1) <= 2 AND length(F2) <= 2),
    proof AS MATERIALIZED (SELECT Sep, Clock, MAX(N1 > 12) AS DayFirst, MAX(N2 > 12) AS MonthFirst FROM yl GROUP BY Sep, Clock),
    bySep AS MATERIALIZED (SELECT Sep, MAX(N1 > 12) AS DayFirst, MAX(N2 > 12) AS MonthFirst,
                                  MAX(Clock = '12h') AS Has12, MAX(Clock = '24h') AS Has24
                           FROM yl GROUP BY Sep),
    -- The order each form was written in; 'either' for a form written in both.
    forms AS MATERIALIZED (SELECT Form,
                                  CASE WHEN MIN("Order") = MAX("Order") THEN MIN("Order") ELSE 'either' END AS Ord
                           FROM HLV_DateForms WHERE "Order" IN ('dmy', 'mdy') GROUP BY Form),
    ymd AS MATERIALIZED (SELECT RowNo, F1 AS YText, F2 AS MText, F3 AS DText FROM f WHERE length(F1) = 4
            UNION ALL
            SELECT RowNo, F3,
                   CASE Ord WHEN 'dmy' THEN F2 ELSE F1 END,
                   CASE Ord WHEN 'dmy' THEN F1 ELSE F2 END
            FROM (SELECT yl.*,
                         CASE WHEN forms.Ord IN ('dmy', 'mdy') THEN forms.Ord
                              WHEN N1 > 12 THEN 'dmy'
                              WHEN N2 > 12 THEN 'mdy'
                              WHEN forms.Ord IS NOT NULL THEN NULL
                              WHEN proof.DayFirst AND NOT proof.MonthFirst THEN 'dmy'
                              WHEN proof.MonthFirst AND NOT proof.DayFirst THEN 'mdy'
                              WHEN yl.Clock = 'none' AND bySep.DayFirst AND NOT bySep.MonthFirst THEN 'dmy'
                              WHEN yl.Clock = 'none' AND bySep.MonthFirst AND NOT bySep.DayFirst THEN 'mdy'
                              WHEN yl.Clock = 'none' AND bySep.Has24 AND NOT bySep.Has12 THEN 'dmy'
                              WHEN yl.Clock = 'none' AND bySep.Has12 AND NOT bySep.Has24 THEN 'mdy'
                              WHEN yl.Sep = '/' AND yl.Clock <> '24h' AND NOT (F1 GLOB '0*' OR F2 GLOB '0*')
                                  THEN 'mdy'
                              ELSE 'dmy' END AS Ord
                  FROM yl
                  JOIN proof ON proof.Sep = yl.Sep AND proof.Clock = yl.Clock
                  JOIN bySep ON bySep.Sep = yl.Sep
                  LEFT JOIN forms ON forms.Form = yl.Form) AS ordered
            WHERE Ord IS NOT NULL),
    days AS MATERIALIZED (SELECT RowNo, printf('%04d-%02d-%02d', CAST(YText AS INTEGER), CAST(MText AS INTEGER),
                                  CAST(DText AS INTEGER)) AS Iso
             FROM ymd),
    jobs AS (SELECT HLV_Log.rowid AS RowNo, HLV_Log.*,
                    CASE WHEN date(days.Iso, '+0 days') = days.Iso THEN days.Iso END AS SubmitDay,
                    COALESCE(CAST(Pages AS INTEGER), 0) AS PageCount,
                    COALESCE(CAST("Deleted Pages" AS INTEGER), 0) AS DeletedCount,
                    CASE WHEN COALESCE("Deleted Pages", '') = '' THEN COALESCE(CAST("Printed Pages" AS INTEGER), 0)
                         ELSE 0 END AS PrintedCount
             FROM HLV_Log LEFT JOIN days ON days.RowNo = HLV_Log.rowid)
SELECT "Time Submitted", "Server", "Queue", "Description", "Computer", "User", "Name", "Priority", "Pages", "Size",
       "Deleted", "Deleted Pages", "Resumed", "Printed Pages", "HLV User", "HLV Computer", "Comments"
FROM jobs
WHERE SubmitDay = date('now', 'localtime')
ORDER BY RowNo;

CREATE VIEW LogDailyJobsReport AS
WITH
    -- The submit times read, by row.
    submitted AS (SELECT rowid AS RowNo, "Time Submitted" AS Submitted FROM HLV_Log WHERE "Time Submitted" IS NOT NULL),
    -- Every digit turned into '9': runs of digits are then found with instr and ltrim.
    m AS MATERIALIZED (SELECT RowNo, Text,
                 replace(replace(replace(replace(replace(replace(replace(replace(replace(Text,
                     '0', '9'), '1', '9'), '2', '9'), '3', '9'), '4', '9'), '5', '9'), '6', '9'), '7', '9'),
                     '8', '9') AS Mask
          -- Arabic-Indic and Persian digits read as the digits they are.
          FROM (SELECT RowNo,
                       replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(trim(Submitted),
                           '٠', '0'), '١', '1'), '٢', '2'), '٣', '3'), '٤', '4'),
                           '٥', '5'), '٦', '6'), '٧', '7'), '٨', '8'), '٩', '9'),
                           '۰', '0'), '۱', '1'), '۲', '2'), '۳', '3'), '۴', '4'),
                           '۵', '5'), '۶', '6'), '۷', '7'), '۸', '8'), '۹', '9') AS Text
                FROM submitted)),
    r1 AS MATERIALIZED (SELECT *, instr(Mask, '9') AS A1 FROM m),
    l1 AS MATERIALIZED (SELECT *, length(substr(Mask, A1)) - length(ltrim(substr(Mask, A1), '9')) AS L1 FROM r1 WHERE A1 > 0),
    r2 AS MATERIALIZED (SELECT *, A1 + L1 - 1 + instr(substr(Mask, A1 + L1), '9') AS A2 FROM l1
           WHERE instr(substr(Mask, A1 + L1), '9') > 0),
    l2 AS MATERIALIZED (SELECT *, length(substr(Mask, A2)) - length(ltrim(substr(Mask, A2), '9')) AS L2 FROM r2),
    r3 AS MATERIALIZED (SELECT *, A2 + L2 - 1 + instr(substr(Mask, A2 + L2), '9') AS A3 FROM l2
           WHERE instr(substr(Mask, A2 + L2), '9') > 0),
    l3 AS MATERIALIZED (SELECT *, length(substr(Mask, A3)) - length(ltrim(substr(Mask, A3), '9')) AS L3 FROM r3),
    f AS MATERIALIZED (SELECT RowNo,
                 substr(Mask, 1, A1 - 1) || CASE WHEN L1 > 1 AND substr(Text, A1, 1) = '0' THEN '0' ELSE '9' END ||
                     substr(Mask, A1 + 1, A2 - A1 - 1) ||
                     CASE WHEN L2 > 1 AND substr(Text, A2, 1) = '0' THEN '0' ELSE '9' END ||
                     substr(Mask, A2 + 1) AS Form,
                 substr(Text, A1, L1) AS F1, substr(Text, A2, L2) AS F2, substr(Text, A3, L3) AS F3,
                 substr(Text, A1 + L1, 1) AS Sep,
                 CASE WHEN trim(substr(Text, A3 + L3)) = '' THEN 'none'
                      WHEN substr(Text, A3 + L3) GLOB '*[A-Za-z]*' THEN '12h'
                      ELSE '24h' END AS Clock
          FROM l3),
    -- Rows with the year last, and what each of them proves about the order of its form.
    yl AS MATERIALIZED (SELECT *, CAST(F1 AS INTEGER) AS N1, CAST(F2 AS INTEGER) AS N2 FROM f
           WHERE length(F3) = 4 AND length(F1) <= 2 AND length(F2) <= 2),
    proof AS MATERIALIZED (SELECT Sep, Clock, MAX(N1 > 12) AS DayFirst, MAX(N2 > 12) AS MonthFirst FROM yl GROUP BY Sep, Clock),
    bySep AS MATERIALIZED (SELECT Sep, MAX(N1 > 12) AS DayFirst, MAX(N2 > 12) AS MonthFirst,
                                  MAX(Clock = '12h') AS Has12, MAX(Clock = '24h') AS Has24
                           FROM yl GROUP BY Sep),
    -- The order each form was written in; 'either' for a form written in both.
    forms AS MATERIALIZED (SELECT Form,
                                  CASE WHEN MIN("Order") = MAX("Order") THEN MIN("Order") ELSE 'either' END AS Ord
                           FROM HLV_DateForms WHERE "Order" IN ('dmy', 'mdy') GROUP BY Form),
    ymd AS MATERIALIZED (SELECT RowNo, F1 AS YText, F2 AS MText, F3 AS DText FROM f WHERE length(F1) = 4
            UNION ALL
            SELECT RowNo, F3,
                   CASE Ord WHEN 'dmy' THEN F2 ELSE F1 END,
                   CASE Ord WHEN 'dmy' THEN F1 ELSE F2 END
            FROM (SELECT yl.*,
                         CASE WHEN forms.Ord IN ('dmy', 'mdy') THEN forms.Ord
                              WHEN N1 > 12 THEN 'dmy'
                              WHEN N2 > 12 THEN 'mdy'
                              WHEN forms.Ord IS NOT NULL THEN NULL
                              WHEN proof.DayFirst AND NOT proof.MonthFirst THEN 'dmy'
                              WHEN proof.MonthFirst AND NOT proof.DayFirst THEN 'mdy'
                              WHEN yl.Clock = 'none' AND bySep.DayFirst AND NOT bySep.MonthFirst THEN 'dmy'
                              WHEN yl.Clock = 'none' AND bySep.MonthFirst AND NOT bySep.DayFirst THEN 'mdy'
                              WHEN yl.Clock = 'none' AND bySep.Has24 AND NOT bySep.Has12 THEN 'dmy'
                              WHEN yl.Clock = 'none' AND bySep.Has12 AND NOT bySep.Has24 THEN 'mdy'
                              WHEN yl.Sep = '/' AND yl.Clock <> '24h' AND NOT (F1 GLOB '0*' OR F2 GLOB '0*')
                                  THEN 'mdy'
                              ELSE 'dmy' END AS Ord
                  FROM yl
                  JOIN proof ON proof.Sep = yl.Sep AND proof.Clock = yl.Clock
                  JOIN bySep ON bySep.Sep = yl.Sep
                  LEFT JOIN forms ON forms.Form = yl.Form) AS ordered
            WHERE Ord IS NOT NULL),
    days AS MATERIALIZED (SELECT RowNo, printf('%04d-%02d-%02d', CAST(YText AS INTEGER), CAST(MText AS INTEGER),
                                  CAST(DText AS INTEGER)) AS Iso
             FROM ymd),
    jobs AS (SELECT HLV_Log.rowid AS RowNo, HLV_Log.*,
                    CASE WHEN date(days.Iso, '+0 days') = days.Iso THEN days.Iso END AS SubmitDay,
                    COALESCE(CAST(Pages AS INTEGER), 0) AS PageCount,
                    COALESCE(CAST("Deleted Pages" AS INTEGER), 0) AS DeletedCount,
                    CASE WHEN COALESCE("Deleted Pages", '') = '' THEN COALESCE(CAST("Printed Pages" AS INTEGER), 0)
                         ELSE 0 END AS PrintedCount
             FROM HLV_Log LEFT JOIN days ON days.RowNo = HLV_Log.rowid)
SELECT CAST(substr(SubmitDay, 1, 4) AS INTEGER) AS "Year", CAST(substr(SubmitDay, 6, 2) AS INTEGER) AS "Month",
       CAST(substr(SubmitDay, 9, 2) AS INTEGER) AS "Day", COUNT(*) AS Jobs, SUM(PageCount) AS Pages, SUM(DeletedCount) AS Deleted, SUM(PrintedCount) AS Printed
FROM jobs
GROUP BY SubmitDay
ORDER BY SubmitDay;

CREATE VIEW LogMonthlyJobsReport AS
WITH
    -- The submit times read, by row.
    submitted AS (SELECT rowid AS RowNo, "Time Submitted" AS Submitted FROM HLV_Log WHERE "Time Submitted" IS NOT NULL),
    -- Every digit turned into '9': runs of digits are then found with instr and ltrim.
    m AS MATERIALIZED (SELECT RowNo, Text,
                 replace(replace(replace(replace(replace(replace(replace(replace(replace(Text,
                     '0', '9'), '1', '9'), '2', '9'), '3', '9'), '4', '9'), '5', '9'), '6', '9'), '7', '9'),
                     '8', '9') AS Mask
          -- Arabic-Indic and Persian digits read as the digits they are.
          FROM (SELECT RowNo,
                       replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(trim(Submitted),
                           '٠', '0'), '١', '1'), '٢', '2'), '٣', '3'), '٤', '4'),
                           '٥', '5'), '٦', '6'), '٧', '7'), '٨', '8'), '٩', '9'),
                           '۰', '0'), '۱', '1'), '۲', '2'), '۳', '3'), '۴', '4'),
                           '۵', '5'), '۶', '6'), '۷', '7'), '۸', '8'), '۹', '9') AS Text
                FROM submitted)),
    r1 AS MATERIALIZED (SELECT *, instr(Mask, '9') AS A1 FROM m),
    l1 AS MATERIALIZED (SELECT *, length(substr(Mask, A1)) - length(ltrim(substr(Mask, A1), '9')) AS L1 FROM r1 WHERE A1 > 0),
    r2 AS MATERIALIZED (SELECT *, A1 + L1 - 1 + instr(substr(Mask, A1 + L1), '9') AS A2 FROM l1
           WHERE instr(substr(Mask, A1 + L1), '9') > 0),
    l2 AS MATERIALIZED (SELECT *, length(substr(Mask, A2)) - length(ltrim(substr(Mask, A2), '9')) AS L2 FROM r2),
    r3 AS MATERIALIZED (SELECT *, A2 + L2 - 1 + instr(substr(Mask, A2 + L2), '9') AS A3 FROM l2
           WHERE instr(substr(Mask, A2 + L2), '9') > 0),
    l3 AS MATERIALIZED (SELECT *, length(substr(Mask, A3)) - length(ltrim(substr(Mask, A3), '9')) AS L3 FROM r3),
    f AS MATERIALIZED (SELECT RowNo,
                 substr(Mask, 1, A1 - 1) || CASE WHEN L1 > 1 AND substr(Text, A1, 1) = '0' THEN '0' ELSE '9' END ||
                     substr(Mask, A1 + 1, A2 - A1 - 1) ||
                     CASE WHEN L2 > 1 AND substr(Text, A2, 1) = '0' THEN '0' ELSE '9' END ||
                     substr(Mask, A2 + 1) AS Form,
                 substr(Text, A1, L1) AS F1, substr(Text, A2, L2) AS F2, substr(Text, A3, L3) AS F3,
                 substr(Text, A1 + L1, 1) AS Sep,
                 CASE WHEN trim(substr(Text, A3 + L3)) = '' THEN 'none'
                      WHEN substr(Text, A3 + L3) GLOB '*[A-Za-z]*' THEN '12h'
                      ELSE '24h' END AS Clock
          FROM l3),
    -- Rows with the year last, and what each of them proves about the order of its form.
    yl AS MATERIALIZED (SELECT *, CAST(F1 AS INTEGER) AS N1, CAST(F2 AS INTEGER) AS N2 FROM f
           WHERE length(F3) = 4 AND length(F1) <= 2 AND length(F2) <= 2),
    proof AS MATERIALIZED (SELECT Sep, Clock, MAX(N1 > 12) AS DayFirst, MAX(N2 > 12) AS MonthFirst FROM yl GROUP BY Sep, Clock),
    bySep AS MATERIALIZED (SELECT Sep, MAX(N1 > 12) AS DayFirst, MAX(N2 > 12) AS MonthFirst,
                                  MAX(Clock = '12h') AS Has12, MAX(Clock = '24h') AS Has24
                           FROM yl GROUP BY Sep),
    -- The order each form was written in; 'either' for a form written in both.
    forms AS MATERIALIZED (SELECT Form,
                                  CASE WHEN MIN("Order") = MAX("Order") THEN MIN("Order") ELSE 'either' END AS Ord
                           FROM HLV_DateForms WHERE "Order" IN ('dmy', 'mdy') GROUP BY Form),
    ymd AS MATERIALIZED (SELECT RowNo, F1 AS YText, F2 AS MText, F3 AS DText FROM f WHERE length(F1) = 4
            UNION ALL
            SELECT RowNo, F3,
                   CASE Ord WHEN 'dmy' THEN F2 ELSE F1 END,
                   CASE Ord WHEN 'dmy' THEN F1 ELSE F2 END
            FROM (SELECT yl.*,
                         CASE WHEN forms.Ord IN ('dmy', 'mdy') THEN forms.Ord
                              WHEN N1 > 12 THEN 'dmy'
                              WHEN N2 > 12 THEN 'mdy'
                              WHEN forms.Ord IS NOT NULL THEN NULL
                              WHEN proof.DayFirst AND NOT proof.MonthFirst THEN 'dmy'
                              WHEN proof.MonthFirst AND NOT proof.DayFirst THEN 'mdy'
                              WHEN yl.Clock = 'none' AND bySep.DayFirst AND NOT bySep.MonthFirst THEN 'dmy'
                              WHEN yl.Clock = 'none' AND bySep.MonthFirst AND NOT bySep.DayFirst THEN 'mdy'
                              WHEN yl.Clock = 'none' AND bySep.Has24 AND NOT bySep.Has12 THEN 'dmy'
                              WHEN yl.Clock = 'none' AND bySep.Has12 AND NOT bySep.Has24 THEN 'mdy'
                              WHEN yl.Sep = '/' AND yl.Clock <> '24h' AND NOT (F1 GLOB '0*' OR F2 GLOB '0*')
                                  THEN 'mdy'
                              ELSE 'dmy' END AS Ord
                  FROM yl
                  JOIN proof ON proof.Sep = yl.Sep AND proof.Clock = yl.Clock
                  JOIN bySep ON bySep.Sep = yl.Sep
                  LEFT JOIN forms ON forms.Form = yl.Form) AS ordered
            WHERE Ord IS NOT NULL),
    days AS MATERIALIZED (SELECT RowNo, printf('%04d-%02d-%02d', CAST(YText AS INTEGER), CAST(MText AS INTEGER),
                                  CAST(DText AS INTEGER)) AS Iso
             FROM ymd),
    jobs AS (SELECT HLV_Log.rowid AS RowNo, HLV_Log.*,
                    CASE WHEN date(days.Iso, '+0 days') = days.Iso THEN days.Iso END AS SubmitDay,
                    COALESCE(CAST(Pages AS INTEGER), 0) AS PageCount,
                    COALESCE(CAST("Deleted Pages" AS INTEGER), 0) AS DeletedCount,
                    CASE WHEN COALESCE("Deleted Pages", '') = '' THEN COALESCE(CAST("Printed Pages" AS INTEGER), 0)
                         ELSE 0 END AS PrintedCount
             FROM HLV_Log LEFT JOIN days ON days.RowNo = HLV_Log.rowid)
SELECT CAST(substr(SubmitDay, 1, 4) AS INTEGER) AS "Year", CAST(substr(SubmitDay, 6, 2) AS INTEGER) AS "Month",
       COUNT(*) AS Jobs, SUM(PageCount) AS Pages, SUM(DeletedCount) AS Deleted, SUM(PrintedCount) AS Printed
FROM jobs
GROUP BY substr(SubmitDay, 1, 7)
ORDER BY substr(SubmitDay, 1, 7);

CREATE VIEW LogAuditTodayReport AS
SELECT "Time", "HLV Computer", "HLV User", "Action", "Description"
FROM HLV_Audit
WHERE date("Time") = date('now', 'localtime')
ORDER BY "Time", rowid;

CREATE VIEW LogAuditActionsReport AS
SELECT "Action", "Description", "HLV User", "HLV Computer", COUNT(*) AS "Count"
FROM HLV_Audit
GROUP BY "Action", "Description", "HLV User", "HLV Computer"
ORDER BY "Action", "Description", "HLV User", "HLV Computer";
