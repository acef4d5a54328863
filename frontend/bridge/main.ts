import { mount } from 'svelte';
import Boot from './Boot.svelte';

mount(Boot, { target: document.getElementById('app')! });
