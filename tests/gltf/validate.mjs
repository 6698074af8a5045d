// Validates each .glb named on the command line with the Khronos glTF-Validator
// and fails unless it reports no errors, no warnings and no infos. The first
// argument is the validator's package folder.
import { createRequire } from 'module';
import { readFileSync } from 'fs';
import path from 'path';

const [packageDir, ...files] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(packageDir), 'index.js'));
const validator = require(path.resolve(packageDir));

let failed = false;
for (const file of files) {
  const report = await validator.validateBytes(new Uint8Array(readFileSync(file)), {
    maxIssues: 100,
    writeTimestamp: false,
  });
  const { numErrors, numWarnings, numInfos, numHints } = report.issues;
  console.log(`${file}: ${numErrors} errors, ${numWarnings} warnings, ${numInfos} infos, ${numHints} hints`);
  for (const message of report.issues.messages)
    if (message.severity <= 2) console.log(`  ${message.code} ${message.pointer ?? ''}: ${message.message}`);
  if (numErrors > 0 || numWarnings > 0 || numInfos > 0) failed = true;
}
process.exit(failed ? 1 : 0);
