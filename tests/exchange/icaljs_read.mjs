// Reads vCard files with ical.js, a strict reader of vCard 3.0 and 4.0 (the one a common
// mail program's address book is built on), as a program that uses it does: each file is
// parsed and every value of every property is taken as its type says. Prints one JSON
// array per file, the jCard (RFC 7095) of its cards; a file ical.js refuses ends the run
// with its message and exit status 1.
//
//     node icaljs_read.mjs ICAL_JS_FOLDER FILE...
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [folder, ...files] = process.argv.slice(2);
const { default: ICAL } = await import(pathToFileURL(path.join(folder, "dist", "ical.js")).href);

const out = [];
for (const file of files) {
  let cards;
  try {
    const parsed = ICAL.parse(fs.readFileSync(file, "utf8"));
    cards = typeof parsed[0] === "string" ? [parsed] : parsed;
    for (const jcard of cards)
      for (const property of new ICAL.Component(jcard).getAllProperties()) property.getValues();
  } catch (e) {
    console.error(`${file}: ical.js refuses the file: ${e.message}`);
    process.exit(1);
  }
  out.push(cards);
}
console.log(JSON.stringify(out));
