// Reads an ADIF file with an independent parser and prints what it found as
// JSON: {"header": {...}, "records": [{...}, ...]}. Field names as the parser gives them.
'use strict';
const fs = require('fs');
const path = require('path');
const { AdifParser } = require(path.join(__dirname, 'node_modules', 'adif-parser-ts'));

const text = fs.readFileSync(process.argv[2], 'utf8');
const parsed = AdifParser.parseAdi(text);
process.stdout.write(JSON.stringify({ header: parsed.header || {}, records: parsed.records || [] }));
