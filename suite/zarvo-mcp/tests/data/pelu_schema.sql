-- The tables of the meetings application's own database that zarvo-mcp reads.
CREATE TABLE meetings (id INTEGER PRIMARY KEY, uuid TEXT, title TEXT, started_at TEXT, ended_at TEXT,
                       duration_seconds INTEGER, attendees TEXT, kind TEXT);
CREATE TABLE transcript_segments (id INTEGER PRIMARY KEY, meeting_id INTEGER, speaker_label TEXT,
                                  start_ms INTEGER, end_ms INTEGER, text TEXT);
CREATE TABLE summaries (id INTEGER PRIMARY KEY, meeting_id INTEGER, markdown TEXT, model TEXT, generated_at TEXT);
CREATE TABLE action_items (id INTEGER PRIMARY KEY, meeting_id INTEGER, kind TEXT, text TEXT, assignee TEXT, done INTEGER);
