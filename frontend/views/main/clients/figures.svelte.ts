// This month's figures of the clients page, loaded from one report per data revision; only the
// latest request's answer is applied and a failure keeps what was there.
import { commands } from '../../../bridge/commands';
import { EMPTY_FIGURES, MONTH_QUERY, figuresFrom, type Figures } from './clientsModel';

export class MonthFigures {
  value = $state.raw<Figures>(EMPTY_FIGURES);
  #request = 0;

  async load(): Promise<void> {
    const no = ++this.#request;
    try {
      const report = await commands.getReport({ ...MONTH_QUERY });
      if (no === this.#request) this.value = figuresFrom(report);
    } catch (error) {
      if (no === this.#request) console.warn('Kunden figures failed', error);
    }
  }
}
