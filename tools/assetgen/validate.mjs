// node validate.mjs VALIDATOR_PACKAGE_DIR FILE...
// Prints every issue the Khronos glTF validator finds; fails on any error or warning.
import fs from 'fs';
import path from 'path';
import { createRequire } from 'module';

const [packageDir, ...files] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(packageDir), 'index.js'));
const validator = require(path.resolve(packageDir));
const severities = ['ERROR', 'WARNING', 'INFO', 'HINT'];

let failed = false;
for (const file of files) {
  const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    maxIssues: 0,
    // Images travel inside the .glb; nothing outside it is read.
    externalResourceFunction: (uri) => Promise.reject(`unexpected external resource ${uri}`),
  });
  const { numErrors, numWarnings, numInfos, numHints, messages } = report.issues;
  console.log(`${path.basename(file)}: ${numErrors} errors, ${numWarnings} warnings, ${numInfos} infos, ${numHints} hints` +
              ` (${report.info.totalTriangleCount} triangles, ${report.info.drawCallCount} primitives)`);
  for (const m of messages) console.log(`  ${severities[m.severity]} ${m.code} at ${m.pointer}: ${m.message}`);
  if (numErrors > 0 || numWarnings > 0) failed = true;
}
process.exit(failed ? 1 : 0);
