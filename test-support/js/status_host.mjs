// The notification-area host of the end-to-end tests (test-support/programs/status_host.cpp):
// it owns the StatusNotifierWatcher name on the session bus and does what the host's user does
// with the first tray item that registered. One command a line in, one JSON answer a line out.

import { spawn } from 'node:child_process';
import readline from 'node:readline';

export class StatusHost {
  #child;
  #lines;
  #waiting = [];
  #queue = Promise.resolve();

  // Starts the host and waits until it owns the watcher's name.
  static async start(program) {
    const host = new StatusHost(program);
    const first = await host.#next(10000);
    if (!first.ready) throw new Error('the status host could not own the watcher name');
    return host;
  }

  constructor(program) {
    this.#child = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.#lines = readline.createInterface({ input: this.#child.stdout });
    this.#lines.on('line', (line) => this.#waiting.shift()?.resolve(JSON.parse(line)));
    this.#child.on('exit', () => {
      for (const w of this.#waiting.splice(0)) w.reject(new Error('the status host ended'));
    });
  }

  #next(timeoutMs) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the status host did not answer')), timeoutMs);
      this.#waiting.push({
        resolve: (v) => { clearTimeout(timer); resolve(v); },
        reject: (e) => { clearTimeout(timer); reject(e); },
      });
    });
  }

  // One command at a time, so answers pair with their commands.
  command(line) {
    const answer = this.#queue.then(() => {
      const next = this.#next(15000);
      this.#child.stdin.write(`${line}\n`);
      return next;
    });
    this.#queue = answer.catch(() => undefined);
    return answer;
  }

  items() { return this.command('items'); }
  // The item's menu entries: {id, label, enabled}; empty while no item can answer.
  async menu() {
    const entries = await this.command('menu');
    return Array.isArray(entries) ? entries : [];
  }
  click(id) { return this.command(`click ${id}`); }
  secondaryActivate() { return this.command('secondary'); }

  stop() {
    this.#child.stdin.end();
    this.#child.kill('SIGTERM');
  }
}
